// Testing, printing and listing the members: the modes in which nothing is written to disk.
#pragma once
#include <vector>

#include "arc/arc.h"
#include "processor/processor_state.h"

namespace zk::processor {

// Decodes and checks the member, writing nothing.
void TestMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h);

// Sends the member to the printer as one job, once it has decoded whole.
void PrintMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h);

// The listing: its heading, a line per member, then the totals and the archive's comments.
void ListHeading();
// A member the file cuts short is listed from its header, marked "cut short".
void ListMember(ProcessorState& s, const arc::MemberHeader& h, bool cutShort = false);
void ListTotals(const ProcessorState& s, const std::vector<arc::TrailerRecord>& trailer);

// The last line of a test: how many members failed.
void SayTestResult(const ProcessorState& s);

}  // namespace zk::processor
