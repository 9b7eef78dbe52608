// The archive processor: one pass over the archive's headers, each chosen member decoded to
// a file in the destination directory, to the printer, or only checked. The steps of a run
// live in files of their own: the command line (command_line), the archive and the members
// asked for (choose_members), file times (dos_time), the overwrite question
// (overwrite_question), placing the files (place_files, partial_file), and testing, printing,
// listing (test_print_list) with the destination's lister (destination_lister); members to
// standard output as bytes, tar or ZIP (member_output over convert); reports for scripts
// (report, inspect, extraction_report) and many archives at once (check).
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
#include "platform/io.h"
#include "processor/check.h"
#include "processor/choose_members.h"
#include "processor/command_line.h"
#include "processor/destination_lister.h"
#include "processor/extraction_report.h"
#include "processor/inspect.h"
#include "processor/member_output.h"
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
        const std::string what = "information item (type " + std::to_string(h.method) + ")";
        Say(NameInMessage(MemberPath(h)) + ": " + what + "; skipped");
        ReportMember(s, h, "skipped", what);
        return;
    }
    if (s.mode == Mode::List) {
        ListMember(s, h);
        return;
    }
    const std::string shown = NameInMessage(MemberPath(h));
    if (arc::IsDirectory(h)) {
        // What it holds follows as members of their own; only extraction and the converters
        // make it.
        if (s.mode == Mode::Tar || s.mode == Mode::Zip) OutputMember(s, w, h);
        if (s.mode != Mode::Extract) return;
    } else if (!arc::MethodKnown(h.method)) {
        const std::string what = "unknown method " + std::to_string(h.method);
        Fail(s, shown + ": " + what + "; skipped");
        ReportMember(s, h, "unknown method", what);
        return;
    }
    switch (s.mode) {
        case Mode::Test: TestMember(s, w, h); break;
        case Mode::Print: PrintMember(s, w, h); break;
        case Mode::Extract:
            // A directory or a file alike.
            if (!PlainPath(h)) {
                Fail(s, shown + ": not a plain file name; skipped");
                ReportMember(s, h, "skipped", "not a plain file name");
                return;
            }
            ExtractAndReport(s, w, h);
            break;
        case Mode::Cat:
        case Mode::Tar:
        case Mode::Zip: OutputMember(s, w, h); break;
        default: break;
    }
}

// The archive for reading: its descriptor and its size in st, or -1, said.
int OpenArchive(ProcessorState& s, struct stat& st) {
    const int fd = open(s.archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        Fail(s, s.archiveArg + ": cannot open: " + std::strerror(errno));
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

bool SelectedForReport(void* state, const arc::MemberHeader& h) {
    return Selected(*static_cast<ProcessorState*>(state), h);
}

// -t or -v with --json: the archive read into its report, which goes out as one line.
int InspectToJson(ProcessorState& s) {
    struct stat st;
    const int fd = OpenArchive(s, st);
    if (fd < 0) return 1;
    s.report.archive = s.archiveArg;
    InspectArchive(s.decoder, s.utcOffset, fd, static_cast<uint64_t>(st.st_size),
                   s.mode == Mode::Test ? InspectHow::Test : InspectHow::List, s.report,
                   SelectedForReport, &s);
    close(fd);
    std::printf("%s\n", ReportJsonLine(s.report).c_str());
    ReportUnusedPatterns(s);
    return s.report.ok && !s.failures ? 0 : 1;
}

// One pass over the archive's headers: each member asked for is handled in archive order
// (or decoded ahead while the destination is listed), then what stopped the walk is said.
int ProcessArchive(ProcessorState& s) {
    struct stat st;
    const int fd = OpenArchive(s, st);
    if (fd < 0) return 1;
    if (s.mode == Mode::List) ListHeading();
    // The walk recovers from damage: it passes over what is no header to the next proved
    // one, and finds an archive behind a program in front of it.
    arc::ArchiveWalk w;
    arc::WalkBegin(w, fd, static_cast<uint64_t>(st.st_size), &s.decoder);
    arc::MemberHeader h;
    bool said = false;  // where the archive starts, when behind a program
    arc::WalkStatus ws = arc::WalkStatus::End;
    while (!s.outBroken && ((ws = arc::WalkNext(w, h)) == arc::WalkStatus::Member ||
                            ws == arc::WalkStatus::Skipped)) {
        if (!said && w.findings.stub) {
            said = true;
            Settle(s, w);
            Say(s.archiveArg + ": archive found at offset " + std::to_string(w.findings.start));
        }
        if (ws == arc::WalkStatus::Skipped) {
            Settle(s, w);
            const arc::DamageSkip& skip = w.findings.skips.back();
            if (skip.bytes == 0)
                Fail(s, s.archiveArg +
                            ": damaged: a member's stored size runs past the next "
                            "header, at offset " +
                            std::to_string(skip.offset));
            else
                Fail(s, s.archiveArg + ": damaged: " + std::to_string(skip.bytes) +
                            " bytes skipped at offset " + std::to_string(skip.offset));
            continue;
        }
        if (Selected(s, h) && !DeferMember(s, w, h)) {
            Settle(s, w);
            HandleMember(s, w, h);
        }
    }
    Settle(s, w);
    if (const std::string end = WalkEndMessage(ws, w); !end.empty()) {
        if (ws == arc::WalkStatus::Truncated && w.findings.cutShort) {
            // Listed from its header, never written: its data are not all there.
            if (s.mode == Mode::List && Selected(s, h)) ListMember(s, h, true);
            Fail(s, NameInMessage(MemberPath(h)) + ": " + end);
        } else {
            Fail(s, s.archiveArg + ": " + end);
        }
    }
    std::vector<arc::TrailerRecord> trailer;
    if (s.mode == Mode::List && w.plainEnd)
        trailer = arc::ReadTrailer(fd, w.next + 2, static_cast<uint64_t>(st.st_size));
    close(fd);
    if (s.json) {
        NoteWalkEnd(s.utcOffset, s.report, ws, w, h, static_cast<uint64_t>(st.st_size),
                    ws == arc::WalkStatus::Truncated && Selected(s, h));
    }
    if (s.mode == Mode::List) ListTotals(s, trailer);
    ReportUnusedPatterns(s);
    if (s.mode == Mode::Test) SayTestResult(s);
    if (s.mode == Mode::Cat || s.mode == Mode::Tar || s.mode == Mode::Zip) CloseMemberOutput(s);
    if (s.json) {
        s.report.archive = s.archiveArg;
        const std::string line = ReportJsonLine(s.report) + "\n";
        if (!platform::WriteFully(s.outFd, line.data(), line.size()))
            Fail(s, std::string("standard output: write failed: ") + std::strerror(errno));
    }
    return s.failures ? 1 : 0;
}

}  // namespace

int ProcessorMain(int argc, char** argv) {
    InstallPartialCleanup();
    ProcessorState s;
    int exitCode = 0;
    if (!ReadCommandLine(s, argc, argv, exitCode)) return exitCode;
    if (s.mode == Mode::Check) return RunCheck({s.prog, s.json, s.jobs, s.paths});
    if (s.mode == Mode::Summary) return RunSummary(s.prog, s.json, s.paths);
    s.terminal = isatty(0);
    if (!FindArchive(s)) {
        std::fprintf(stderr, "%s: archive not found\n",
                     platform::HostTextGlyphs(s.archiveArg).c_str());
        return 1;
    }
    std::string why;
    if (s.mode == Mode::Extract && !OpenDestination(s, why)) {
        std::fprintf(stderr, "%s: %s\n", platform::HostTextGlyphs(s.destArg).c_str(), why.c_str());
        return 1;
    }
    if (s.json && (s.mode == Mode::Test || s.mode == Mode::List)) return InspectToJson(s);
    const bool toOutput = s.mode == Mode::Cat || s.mode == Mode::Tar || s.mode == Mode::Zip;
    if ((toOutput || s.json) && !OpenMemberOutput(s)) return 1;
    return ProcessArchive(s);
}

}  // namespace zk::processor
