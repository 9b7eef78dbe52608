#include "processor/command_line.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/cp437.h"
#include "platform/files.h"
#include "version.h"

namespace zk::processor {

namespace {

void Usage(const std::string& prog, FILE* f) {
    std::fprintf(f,
                 "Usage: %s [-p|-t|-v] [--] ARCHIVE [MEMBER ...] [DEST]\n"
                 "       %s --help | --version\n"
                 "Extracts members of an ARC archive (all of them when no MEMBER is named) into\n"
                 "the directory DEST. The last argument is DEST only when it names an existing\n"
                 "directory or ends with '/'; otherwise it is a MEMBER and DEST is the current\n"
                 "directory. ARCHIVE may omit the .ARC extension; names match without regard to\n"
                 "case, and MEMBER may use the wildcards * and ?.\n"
                 "  -p  print the members on the printer LPT1 instead of writing them\n"
                 "  -t  test the members: decode and check them, write nothing\n"
                 "  -v  list the members (Ratio is the space saved)\n"
                 "  --help, --version\n"
                 "An existing file is overwritten only when the answer on the terminal says so.\n"
                 "The exit status is 0 when every requested member was handled.\n",
                 prog.c_str(), prog.c_str());
}

// The last argument after the archive is the destination only when it names an existing
// directory (names matched without regard to case) or ends with "/"; otherwise it is one more
// member, so "pkxarc SAMPLE READ.ME" extracts READ.ME into the current directory.
bool NamesDestination(const std::string& arg) {
    if (!arg.empty() && arg.back() == '/') return true;
    struct stat st;
    return stat(platform::ResolvePath(arg).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool ReadCommandLine(ProcessorState& s, int argc, char** argv, int& exitCode) {
    s.prog = platform::HostTextGlyphs(platform::BaseName(argc > 0 && argv[0] ? argv[0] : "pkxarc"));
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    size_t i = 0;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || a == "-?") {
            Usage(s.prog, stdout);
            exitCode = 0;
            return false;
        }
        if (a == "--version") {
            std::printf("%s %s\n", s.prog.c_str(), kVersion);
            exitCode = 0;
            return false;
        }
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "-p" || a == "-P") {
            s.mode = Mode::Print;
        } else if (a == "-t" || a == "-T") {
            s.mode = Mode::Test;
        } else if (a == "-v" || a == "-V") {
            s.mode = Mode::List;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", s.prog.c_str(),
                         platform::HostTextGlyphs(a).c_str());
            Usage(s.prog, stderr);
            exitCode = 2;
            return false;
        }
    }
    if (i >= args.size()) {
        Usage(s.prog, stderr);
        exitCode = 2;
        return false;
    }
    s.archiveArg = args[i++];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i), args.end());
    if ((s.mode == Mode::Extract || s.mode == Mode::Print) && !rest.empty() &&
        NamesDestination(rest.back())) {
        // When printing, the destination the shell passes means nothing.
        if (s.mode == Mode::Extract) s.destArg = rest.back();
        rest.pop_back();
    }
    s.patterns = rest;
    s.patternUsed.assign(rest.size(), false);
    return true;
}

}  // namespace zk::processor
