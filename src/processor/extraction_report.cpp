/*
 * Extracts a member or makes its directory and, in a --json run, files the outcome in s.report
 * through ReportMember.
 */
#include "processor/extraction_report.h"

#include "processor/inspect.h"
#include "processor/place_files.h"
#include "processor/report.h"

namespace zk::processor {

void ReportMember(ProcessorState& s, const arc::MemberHeader& h, const char* status,
                  const std::string& message) {
    if (!s.json) return;
    MemberReport m = DescribeMember(s.utcOffset, h);
    m.status = status;
    m.message = message;
    // Judged while m is still whole, since the move below empties it. The flag is only lowered
    // here, so one failed member settles it whatever follows.
    if (MemberFailed(m)) s.report.ok = false;
    s.report.members.push_back(std::move(m));
}

void ExtractAndReport(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                      const std::vector<uint8_t>* ready) {
    // A directory has no bytes to write, so ready matters only on the ExtractMember side.
    const Extracted done =
        arc::IsDirectory(h) ? ExtractDirectory(s, h) : ExtractMember(s, w, h, ready);
    switch (done.how) {
        case Extracted::How::Written: ReportMember(s, h, "written", ""); break;
        case Extracted::How::Kept: ReportMember(s, h, "kept", ""); break;
        case Extracted::How::Failed: ReportMember(s, h, "failed", done.why); break;
    }
}

}  // namespace zk::processor
