// pkxarc --json ARCHIVE DEST/: what became of each member in the run's report ("written",
// "kept" at the overwrite question, or what failed).
#pragma once
#include <string>
#include <vector>

#include "arc/arc.h"
#include "processor/processor_state.h"

namespace zk::processor {

// Extracts the member (see ExtractMember) and, with --json, adds its outcome to s.report.
void ExtractAndReport(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                      const std::vector<uint8_t>* ready = nullptr);

// With --json, adds a member that was not extracted, with its status and message.
void ReportMember(ProcessorState& s, const arc::MemberHeader& h, const char* status,
                  const std::string& message);

}  // namespace zk::processor
