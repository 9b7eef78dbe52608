/*
 * Turns the argument vector into a ProcessorState: first the options, then checks on how they
 * combine, then the operands, whose meaning depends on the mode. A true result means the state is
 * filled in and the work can start. A false result means the run ends here with exitCode set, 0
 * after help or version and 2 after a usage error. On success exitCode is left untouched, so the
 * caller must not read it then.
 */
#include "processor/command_line.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/files.h"
#include "version.h"

namespace zk::processor {

namespace {

// The text holds six %s, one per usage line, and prog is passed six times to match; a usage line
// added or removed needs its argument added or removed too.
void Usage(const std::string& prog, FILE* f) {
    std::fprintf(f,
                 "Usage: %s [--json] [--] ARCHIVE [MEMBER ...] [DEST]\n"
                 "       %s -t | -v [--json] [--] ARCHIVE [MEMBER ...]\n"
                 "       %s -p | -c | --tar | --zip [--] ARCHIVE [MEMBER ...]\n"
                 "       %s --check [--json] [-j N] [--] PATH ...\n"
                 "       %s --summary [--json] [FILE ...]\n"
                 "       %s --help | --version\n"
                 "Extracts members of an ARC archive (all of them when no MEMBER is named) into\n"
                 "the directory DEST. The last argument is DEST only when it names an existing\n"
                 "directory or ends with '/'; otherwise it is a MEMBER and DEST is the current\n"
                 "directory. ARCHIVE may omit the .ARC extension; names match without regard to\n"
                 "case, and MEMBER may use the wildcards * and ?.\n"
                 "  -p  print the members on the printer LPT1 instead of writing them\n"
                 "  -t  test the members: decode and check them, write nothing\n"
                 "  -v  list the members (Ratio is the space saved)\n"
                 "  -c  write the members' bytes to standard output, in archive order\n"
                 "  --tar, --zip  write the archive converted to a tar or ZIP to standard output\n"
                 "  --json  with -t, -v, extraction, --check: one JSON object per archive;\n"
                 "          with --summary: the summary as a JSON object\n"
                 "  --check  test many archives: files, and directories walked recursively;\n"
                 "           -j N (-jN, --jobs N) worker threads (default: the processors\n"
                 "           available)\n"
                 "  --summary  the one summary of the JSON lines of --check --json runs\n"
                 "  --help, --version\n"
                 "An existing file is overwritten only when the answer on the terminal says so.\n"
                 "The exit status is 0 when every requested member was handled (with --check:\n"
                 "when every archive is ok).\n",
                 prog.c_str(), prog.c_str(), prog.c_str(), prog.c_str(), prog.c_str(),
                 prog.c_str());
}

// A usage error: said with the usage on standard error, exit code 2.
bool UsageError(const ProcessorState& s, const std::string& why, int& exitCode) {
    // An empty reason prints the usage alone, as when no archive is named.
    if (!why.empty())
        std::fprintf(stderr, "%s: %s\n", s.prog.c_str(), platform::HostTextGlyphs(why).c_str());
    Usage(s.prog, stderr);
    exitCode = 2;
    // The result is constant so that a caller can report the error and leave in one return
    // statement.
    return false;
}

// The count of -j: a whole number from 1 to 1024.
bool ReadJobs(const std::string& text, unsigned& jobs) {
    // Checking for digits first matters because stoul would accept a sign or leading blanks and
    // throw on text without a number. Four digits at most also keep it from overflowing: 0008
    // gives 8, while 9999 gets through here and fails the range test below.
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    jobs = static_cast<unsigned>(std::stoul(text));
    return jobs >= 1 && jobs <= 1024;
}

// The last argument after the archive is the destination only when it names an existing
// directory (names matched without regard to case) or ends with "/"; otherwise it is one more
// member, so "pkxarc SAMPLE READ.ME" extracts READ.ME into the current directory.
bool NamesDestination(const std::string& arg) {
    // The slash is tested before the file system, so OUT/ counts as a destination even when no
    // such directory exists yet.
    if (!arg.empty() && arg.back() == '/') return true;
    struct stat st;
    return stat(platform::ResolvePath(arg).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool ReadCommandLine(ProcessorState& s, int argc, char** argv, int& exitCode) {
    s.prog = platform::HostTextGlyphs(platform::BaseName(argc > 0 && argv[0] ? argv[0] : "pkxarc"));
    // With argc 0 both ends of the range are argv, which gives an empty list instead of reading
    // past it.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    size_t i = 0;
    bool jobsGiven = false;
    // Options end at the first argument that does not begin with a dash, so a -t after the archive
    // is an operand. A lone "-" is too short to be an option and stays an operand as well, which
    // lets --summary take it for standard input.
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
        // The break skips the loop's own increment, so i is moved past the "--" here and points at
        // the first operand.
        if (a == "--") {
            ++i;
            break;
        }
        // Each mode option overwrites the one before it, so with -t -v the listing wins.
        if (a == "-p" || a == "-P") {
            s.mode = Mode::Print;
        } else if (a == "-t" || a == "-T") {
            s.mode = Mode::Test;
        } else if (a == "-v" || a == "-V") {
            s.mode = Mode::List;
        } else if (a == "-c" || a == "-C") {
            s.mode = Mode::Cat;
        } else if (a == "--tar") {
            s.mode = Mode::Tar;
        } else if (a == "--zip") {
            s.mode = Mode::Zip;
        } else if (a == "--check") {
            s.mode = Mode::Check;
        } else if (a == "--summary") {
            s.mode = Mode::Summary;
        } else if (a == "--json") {
            s.json = true;
        } else if (a == "-j" || a == "--jobs" || a.rfind("-j", 0) == 0 ||
                   a.rfind("--jobs=", 0) == 0) {
            std::string n;
            if (a == "-j" || a == "--jobs") {
                // The next argument is consumed whatever it looks like. When there is none, n
                // stays empty and ReadJobs refuses it.
                if (i + 1 < args.size()) n = args[++i];
            } else {
                // The prefix is cut by its length: -j8 loses 2 characters and --jobs=8 loses 7,
                // both leaving "8".
                n = a.substr(a[1] == 'j' ? 2 : 7);
            }
            if (!ReadJobs(n, s.jobs))
                return UsageError(s, "-j takes a number of threads from 1 to 1024", exitCode);
            jobsGiven = true;
        } else {
            return UsageError(s, "unknown option " + a, exitCode);
        }
    }
    // Combinations are checked only after all options are read, so that -j 4 --check is as good as
    // --check -j 4.
    if (jobsGiven && s.mode != Mode::Check) return UsageError(s, "-j goes with --check", exitCode);
    if (s.json && (s.mode == Mode::Print || s.mode == Mode::Cat || s.mode == Mode::Tar ||
                   s.mode == Mode::Zip))
        return UsageError(s, "--json goes with -t, -v, extraction, --check or --summary", exitCode);
    // These two modes take every operand as a path and return before any archive, member or
    // destination is looked for. An empty list is an error for --check only.
    if (s.mode == Mode::Check || s.mode == Mode::Summary) {
        s.paths.assign(args.begin() + static_cast<long>(i), args.end());
        if (s.mode == Mode::Check && s.paths.empty())
            return UsageError(s, "--check needs a file or directory", exitCode);
        return true;
    }
    if (i >= args.size()) return UsageError(s, "", exitCode);
    s.archiveArg = args[i++];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i), args.end());
    // In the other modes that reach this point the last operand is always a member. For
    // extraction, SAMPLE READ.ME OUT/ gives destArg OUT/ and the single pattern READ.ME; with
    // SAMPLE OUT/ no pattern is left, which selects all members.
    if ((s.mode == Mode::Extract || s.mode == Mode::Print) && !rest.empty() &&
        NamesDestination(rest.back())) {
        // When printing, the destination the shell passes means nothing.
        if (s.mode == Mode::Extract) s.destArg = rest.back();
        rest.pop_back();
    }
    s.patterns = rest;
    // One flag per pattern, at the same index: Matches and ReportUnusedPatterns index both lists
    // together, so their sizes must stay equal.
    s.patternUsed.assign(rest.size(), false);
    return true;
}

}  // namespace zk::processor
