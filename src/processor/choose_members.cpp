/*
 * Resolves the archive argument to a regular file and decides, one member at a time, whether the
 * patterns ask for it. Selected marks in patternUsed what matched, and ReportUnusedPatterns reads
 * those marks, so it must run after the members have gone through Selected.
 */
#include "processor/choose_members.h"

#include <sys/stat.h>

#include "platform/cp437.h"
#include "platform/files.h"
#include "processor/member_path.h"
#include "processor/messages.h"

namespace zk::processor {

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Matches(ProcessorState& s, const std::string& raw) {
    const std::string utf8 = platform::Cp437ToUtf8(raw);
    bool any = false;
    // The loop does not stop at the first match: with READ.ME and *.ME both given, the one member
    // READ.ME marks both, and neither is reported as unmatched.
    for (size_t i = 0; i < s.patterns.size(); ++i) {
        if (platform::DosMatch(s.patterns[i], raw) || platform::DosMatch(s.patterns[i], utf8)) {
            s.patternUsed[i] = true;
            any = true;
        }
    }
    return any;
}

}  // namespace

bool FindArchive(ProcessorState& s) {
    std::string p = platform::ResolvePath(s.archiveArg);
    if (IsRegularFile(p)) {
        s.archivePath = p;
        return true;
    }
    if (platform::BaseName(s.archiveArg).find('.') == std::string::npos) {
        p = platform::ResolvePath(s.archiveArg + ".ARC");
        if (IsRegularFile(p)) {
            s.archivePath = p;
            return true;
        }
    }
    return false;
}

bool Selected(ProcessorState& s, const arc::MemberHeader& h) {
    if (s.patterns.empty()) return true;
    // A top-level member is named by its host name ('/' on the command line is a path).
    if (h.dirs.empty()) return Matches(s, HostName(h));
    // Inside a directory the bare name is not enough: READ.ME is not DOCS/READ.ME.
    bool any = Matches(s, MemberPath(h));
    // Matches stands left of the || so that it runs even when any is already true; otherwise a
    // directory pattern would stay unmarked.
    for (const std::string& d : EnclosingPaths(h)) any = Matches(s, d) || any;
    return any;
}

void ReportUnusedPatterns(ProcessorState& s) {
    for (size_t i = 0; i < s.patterns.size(); ++i) {
        if (!s.patternUsed[i]) Fail(s, s.patterns[i] + ": no such member");
    }
}

}  // namespace zk::processor
