// The archive processor: one pass over the archive's headers, each chosen member decoded to
// a file in the destination directory, to the printer, or only checked. The steps of a run
// live in files of their own: the command line (command_line), the archive and the members
// asked for (choose_members), file times (dos_time), the overwrite question
// (overwrite_question), placing the files (place_files, partial_file), and testing, printing,
// listing (test_print_list) with the destination's lister (destination_lister).
#include "processor/processor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arc/arc.h"
#include "platform/cp437.h"
#include "processor/choose_members.h"
#include "processor/command_line.h"
#include "processor/destination_lister.h"
#include "processor/member_path.h"
#include "processor/messages.h"
#include "processor/partial_file.h"
#include "processor/place_files.h"
#include "processor/processor_state.h"
#include "processor/test_print_list.h"

namespace zk::processor {

namespace {

void HandleMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h) {
    if (arc::IsInfoItem(h)) {
        ++s.handled;
        Say(NameInMessage(MemberPath(h)) + ": information item (type " + std::to_string(h.method) +
            "); skipped");
        return;
    }
    if (s.mode == Mode::List) {
        ListMember(s, h);
        return;
    }
    const std::string shown = NameInMessage(MemberPath(h));
    if (arc::IsDirectory(h)) {
        // What it holds follows as members of their own; only extraction makes it.
        if (s.mode != Mode::Extract) return;
        if (!PlainPath(h)) {
            Fail(s, shown + ": not a plain file name; skipped");
            return;
        }
        ExtractDirectory(s, h);
        return;
    }
    if (!arc::MethodKnown(h.method)) {
        Fail(s, shown + ": unknown method " + std::to_string(h.method) + "; skipped");
        return;
    }
    switch (s.mode) {
        case Mode::Test: TestMember(s, w, h); break;
        case Mode::Print: PrintMember(s, w, h); break;
        case Mode::Extract:
            if (!PlainPath(h)) {
                Fail(s, shown + ": not a plain file name; skipped");
                return;
            }
            ExtractMember(s, w, h);
            break;
        case Mode::List: break;
    }
}

// One pass over the archive's headers: each member asked for is handled in archive order
// (or decoded ahead while the destination is listed), then what stopped the walk is said.
int ProcessArchive(ProcessorState& s) {
    int fd = open(s.archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        Fail(s, s.archiveArg + ": cannot open: " + std::strerror(errno));
        if (fd >= 0) close(fd);
        return 1;
    }
    if (s.mode == Mode::List) ListHeading();
    arc::ArchiveWalk w;
    arc::WalkBegin(w, fd, static_cast<uint64_t>(st.st_size));
    arc::MemberHeader h;
    int members = 0;
    arc::WalkStatus ws;
    while ((ws = arc::WalkNext(w, h)) == arc::WalkStatus::Member) {
        ++members;
        if (Selected(s, h) && !DeferMember(s, w, h)) {
            Settle(s, w);
            HandleMember(s, w, h);
        }
    }
    Settle(s, w);
    switch (ws) {
        case arc::WalkStatus::Truncated:
            if (h.storedSize || !h.name.empty())
                Fail(s, NameInMessage(h.name) + ": the archive ends inside this member");
            else
                Fail(s, s.archiveArg + ": the archive ends inside a member header");
            break;
        case arc::WalkStatus::BadHeader:
            if (members == 0)
                Fail(s, s.archiveArg + ": not an ARC archive");
            else
                Fail(s, s.archiveArg + ": damaged: no member header at offset " +
                            std::to_string(w.next) + "; stopped");
            break;
        case arc::WalkStatus::BadDirectory:
            Fail(s, s.archiveArg + ": damaged: " + w.problem + "; stopped");
            break;
        default: break;
    }
    std::vector<arc::TrailerRecord> trailer;
    if (s.mode == Mode::List && w.plainEnd)
        trailer = arc::ReadTrailer(fd, w.next + 2, static_cast<uint64_t>(st.st_size));
    close(fd);
    if (s.mode == Mode::List) ListTotals(s, trailer);
    ReportUnusedPatterns(s);
    if (s.mode == Mode::Test) SayTestResult(s);
    return s.failures ? 1 : 0;
}

}  // namespace

int ProcessorMain(int argc, char** argv) {
    InstallPartialCleanup();
    ProcessorState s;
    int exitCode = 0;
    if (!ReadCommandLine(s, argc, argv, exitCode)) return exitCode;
    s.terminal = isatty(0);
    if (!FindArchive(s)) {
        std::fprintf(stderr, "%s: archive not found\n",
                     platform::HostTextGlyphs(s.archiveArg).c_str());
        return 1;
    }
    if (s.mode == Mode::Extract && !OpenDestination(s)) {
        std::fprintf(stderr, "%s: no such directory\n",
                     platform::HostTextGlyphs(s.destArg).c_str());
        return 1;
    }
    return ProcessArchive(s);
}

}  // namespace zk::processor
