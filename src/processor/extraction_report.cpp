#include "processor/extraction_report.h"

#include "processor/inspect.h"
#include "processor/member_path.h"
#include "processor/messages.h"
#include "processor/place_files.h"
#include "processor/report.h"

namespace zk::processor {

void ReportMember(ProcessorState& s, const arc::MemberHeader& h, const char* status,
                  const std::string& message) {
    if (!s.json) return;
    MemberReport m = DescribeMember(s.utcOffset, h);
    m.status = status;
    m.message = message;
    if (MemberFailed(m)) s.report.ok = false;
    s.report.members.push_back(std::move(m));
}

void ExtractAndReport(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                      const std::vector<uint8_t>* ready) {
    const int failures = s.failures, kept = s.kept;
    if (arc::IsDirectory(h))
        ExtractDirectory(s, h);
    else
        ExtractMember(s, w, h, ready);
    if (!s.json) return;
    if (s.failures == failures) {
        ReportMember(s, h, s.kept != kept ? "kept" : "written", "");
        return;
    }
    // The message without the member's name in front, which the report gives apart.
    std::string why = s.lastFailure;
    const std::string shown = NameInMessage(MemberPath(h)) + ": ";
    if (why.compare(0, shown.size(), shown) == 0) why.erase(0, shown.size());
    ReportMember(s, h, "failed", why);
}

}  // namespace zk::processor
