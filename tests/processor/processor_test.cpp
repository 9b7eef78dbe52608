// The pkxarc program end to end: the real binary run on fixture and hand-made archives.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "arc_test_util.h"
#include "fixture_data.h"

namespace zk::arctest {
namespace {

using test::Ran;  // out holds standard output and standard error together

Ran RunProgram(const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
    return test::RunCommand(args, {.mergeErr = true, .env = env});
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

class Processor : public ::testing::Test {
  protected:
    void SetUp() override {
        root = MakeTempDir();
        mkdir((root + "/arcs").c_str(), 0755);
        mkdir((root + "/out").c_str(), 0755);
        WriteFile(root + "/arcs/real.arc", ReadFile(std::string(ZK_ARC_FIXTURES) + "/real.arc"));
    }
    void TearDown() override { RemoveTree(root); }
    std::string root;
};

// As the shell runs it: an upper-case archive name without extension and an upper-case
// destination, both found without regard to case.
TEST_F(Processor, ExtractsEveryMemberFromTheShellsCommandForm) {
    Ran r = RunProgram({ZK_PKXARC, Upper(root + "/arcs/real"), Upper(root + "/out")});
    EXPECT_EQ(r.code, 0) << r.out;
    const std::set<std::string> want = {"EMPTY.TXT", "TINY.TXT", "RUNS.BIN", "HEX.TXT",
                                        "HEXS.TXT",  "TEXT.TXT", "MIXED.BIN"};
    EXPECT_EQ(Entries(root + "/out"), want);  // no temporary files left behind
    EXPECT_EQ(ReadFile(root + "/out/HEX.TXT"), fixtures::FixtureData("hex", 50002, 3));
    EXPECT_EQ(ReadFile(root + "/out/MIXED.BIN"), fixtures::FixtureData("mixed", 300000, 6));
    EXPECT_EQ(ReadFile(root + "/out/EMPTY.TXT"), "");
    // The file's time is the member's DOS date and time, 1987-01-02 13:04:56 local time.
    struct stat st;
    ASSERT_EQ(stat((root + "/out/TEXT.TXT").c_str(), &st), 0);
    struct tm t;
    localtime_r(&st.st_mtime, &t);
    EXPECT_EQ((std::vector<int>{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                                t.tm_sec}),
              (std::vector<int>{1987, 1, 2, 13, 4, 56}));
    EXPECT_NE(r.out.find("Extracted TEXT.TXT"), std::string::npos);
}

TEST_F(Processor, ExtractsNamedMembersWithWildcardsAndReportsMissingOnes) {
    Ran r = RunProgram({ZK_PKXARC, root + "/arcs/REAL.ARC", "hex*.txt", "Tiny.Txt", root + "/out"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Entries(root + "/out"), (std::set<std::string>{"HEX.TXT", "HEXS.TXT", "TINY.TXT"}));
    r = RunProgram({ZK_PKXARC, root + "/arcs/real", "NOPE.TXT", "TINY.TXT", root + "/out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("NOPE.TXT: no such member"), std::string::npos) << r.out;
    r = RunProgram({ZK_PKXARC, root + "/arcs/missing", root + "/out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("archive not found"), std::string::npos) << r.out;
}

TEST_F(Processor, NeverOverwritesWithoutATerminal) {
    WriteFile(root + "/out/tiny.txt", "keep");
    Ran r = RunProgram({ZK_PKXARC, root + "/arcs/real", "TINY.TXT", "RUNS.BIN", root + "/out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("TINY.TXT: exists; not overwritten"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(root + "/out/tiny.txt"), "keep");  // the same name, ignoring case
    EXPECT_FALSE(Exists(root + "/out/TINY.TXT"));
    EXPECT_TRUE(Exists(root + "/out/RUNS.BIN"));
}

// Names are matched ignoring case against what the destination held at the start and
// against the files this run has written itself. A small destination is listed at once, a
// large one while the first members are decoded: the same files and the same messages in the
// same order either way, a damaged member and an archive directory among them. Inside the
// archive directory the same holds, against its own entries.
TEST_F(Processor, MatchesNamesIgnoringCaseAgainstOldAndNewFiles) {
    std::string bad = Stored("BAD.TXT", "abc");
    bad[23] ^= 0x55;  // CRC no longer matches
    WriteFile(root + "/arcs/case.arc",
              Stored("A.TXT", "first") + Stored("a.txt", "second") + Stored("B.TXT", "new b") +
                  bad + Stored("D.TXT", "d") +
                  Arc6Dir("SUB", Stored("B.TXT", "sub b") + Stored("b.txt", "second sub b") +
                                     Stored("OLD.TXT", "new old")) +
                  Stored("d.txt", "second d") + Stored("C.TXT", "c") + EndMarker());
    const std::string want =
        "Extracted A.TXT\n"
        "a.txt: exists; not overwritten (no terminal to ask)\n"
        "B.TXT: exists; not overwritten (no terminal to ask)\n"
        "BAD.TXT: fails CRC check; not written\n"
        "Extracted D.TXT\n"
        "Directory SUB\n"
        "Extracted SUB/B.TXT\n"
        "SUB/b.txt: exists; not overwritten (no terminal to ask)\n"
        "SUB/OLD.TXT: exists; not overwritten (no terminal to ask)\n"
        "d.txt: exists; not overwritten (no terminal to ask)\n"
        "Extracted C.TXT\n";
    for (const int old : {50, 5000}) {
        const std::string out = root + "/out" + std::to_string(old);
        mkdir(out.c_str(), 0755);
        for (int i = 0; i < old; ++i) WriteFile(out + "/OTHER" + std::to_string(i) + ".DAT", "x");
        WriteFile(out + "/b.txt", "old b");
        mkdir((out + "/SUB").c_str(), 0755);
        WriteFile(out + "/SUB/old.txt", "old");
        Ran r = RunProgram({ZK_PKXARC, root + "/arcs/case.arc", out});
        EXPECT_EQ(r.code, 1) << old;
        EXPECT_EQ(r.out, want) << old;
        EXPECT_EQ(ReadFile(out + "/A.TXT"), "first");
        EXPECT_EQ(ReadFile(out + "/b.txt"), "old b");
        EXPECT_EQ(ReadFile(out + "/C.TXT"), "c");
        EXPECT_EQ(ReadFile(out + "/D.TXT"), "d");
        EXPECT_EQ(ReadFile(out + "/SUB/B.TXT"), "sub b");
        EXPECT_EQ(ReadFile(out + "/SUB/old.txt"), "old");
        EXPECT_EQ(Entries(out + "/SUB"), (std::set<std::string>{"B.TXT", "old.txt"}));
        EXPECT_FALSE(Exists(out + "/a.txt"));
        EXPECT_FALSE(Exists(out + "/B.TXT"));
        EXPECT_FALSE(Exists(out + "/BAD.TXT"));
        EXPECT_EQ(Entries(out).size(), static_cast<size_t>(old) + 5) << old;
    }
}

// Archive directories are made as the archive has them, an empty one (its record alone)
// too, and under the umask in force, as the files are.
TEST_F(Processor, MakesEveryArchiveDirectoryUnderTheUmask) {
    WriteFile(root + "/arcs/dirs.arc",
              Arc6Dir("DOCS", Arc6Dir("EMPTY", "") + Stored("A.TXT", "a")) +
                  SparkDir("Acorn", SparkDir("Void", "")) + Arc6Dir("NONE", "") + EndMarker());
    for (const mode_t mask : {022, 027, 077}) {
        SCOPED_TRACE(mask);
        const std::string out = root + "/out" + std::to_string(mask);
        mkdir(out.c_str(), 0755);
        const mode_t old = umask(mask);
        Ran r = RunProgram({ZK_PKXARC, root + "/arcs/dirs", out});
        umask(old);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("Directory DOCS/EMPTY\n"), std::string::npos) << r.out;
        for (const char* dir : {"DOCS", "DOCS/EMPTY", "Acorn", "Acorn/Void", "NONE"}) {
            struct stat st;
            ASSERT_EQ(lstat((out + "/" + dir).c_str(), &st), 0) << dir << "\n" << r.out;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
            EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask) << dir;
        }
        EXPECT_EQ(Entries(out + "/DOCS/EMPTY"), std::set<std::string>{});
        struct stat st;
        ASSERT_EQ(stat((out + "/DOCS/A.TXT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
}

// A destination named with a slash at its end (or two) is shown with one slash before each
// name in it.
TEST_F(Processor, MessagesJoinTheDestinationAndANameWithOneSlash) {
    WriteFile(root + "/arcs/in.arc", Arc6Dir("IN", Stored("L", "x")) + EndMarker());
    WriteFile(root + "/out/IN", "a file in the way");
    for (const std::string end : {"", "/", "//"}) {
        SCOPED_TRACE(end);
        Ran r = RunProgram({ZK_PKXARC, root + "/arcs/in", root + "/out" + end});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find("IN/L: " + root + "/out/IN is in the way (not a directory)"),
                  std::string::npos)
            << r.out;
    }
}

// The member's date and time are local time in the zone in force, summer time included.
TEST_F(Processor, SetsTheLocalTimeOfTheMemberInEachZone) {
    std::string m = Stored("SUMMER.TXT", "s");
    m[19] = '\xEF';  // 1990-07-15
    m[20] = '\x14';
    m[21] = '\xC0';  // 12:30:00
    m[22] = '\x63';
    WriteFile(root + "/arcs/summer.arc", m + EndMarker());
    for (const char* zone : {"Europe/Berlin", "America/New_York", "UTC"}) {
        RemoveTree(root + "/out");
        mkdir((root + "/out").c_str(), 0755);
        Ran r = RunProgram({ZK_PKXARC, root + "/arcs/summer.arc", root + "/out"}, {{"TZ", zone}});
        ASSERT_EQ(r.code, 0) << r.out;
        struct stat st;
        ASSERT_EQ(stat((root + "/out/SUMMER.TXT").c_str(), &st), 0);
        const char* saved = getenv("TZ");
        const std::string keep = saved ? saved : "";
        setenv("TZ", zone, 1);
        tzset();
        struct tm t;
        localtime_r(&st.st_mtime, &t);
        if (saved)
            setenv("TZ", keep.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        EXPECT_EQ((std::vector<int>{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                                    t.tm_sec}),
                  (std::vector<int>{1990, 7, 15, 12, 30, 0}))
            << zone;
    }
}

// Unsafe names, a damaged member and an unknown method are each reported by name; the
// members after them are still extracted, and nothing is written outside the destination.
TEST_F(Processor, RefusesBadMembersAndGoesOnWithTheRest) {
    std::string bad = Stored("BAD.TXT", "abc");
    bad[23] ^= 0x55;  // CRC no longer matches
    const std::string archive = Stored("../EVIL.TXT", "evil") + Stored("A\\B", "x") +
                                Stored("", "x") + Stored("..", "x") + Stored("X\x01Y", "x") + bad +
                                Member(12, "NEW.TXT", "zz", "zz") + Stored("GOOD.TXT", "good") +
                                EndMarker();
    WriteFile(root + "/arcs/bad.arc", archive);
    Ran r = RunProgram({ZK_PKXARC, root + "/arcs/bad", root + "/out"});
    EXPECT_EQ(r.code, 1);
    // A top-level '/' or '\\' is written as '_': the file stays in the destination.
    EXPECT_EQ(Entries(root + "/out"), (std::set<std::string>{"GOOD.TXT", ".._EVIL.TXT", "A_B"}));
    EXPECT_FALSE(Exists(root + "/EVIL.TXT"));
    EXPECT_EQ(ReadFile(root + "/out/GOOD.TXT"), "good");
    for (const char* msg : {"Extracted ../EVIL.TXT as .._EVIL.TXT", "Extracted A\\B as A_B",
                            "\"\": not a plain file name", "..: not a plain file name",
                            "BAD.TXT: fails CRC check; not written", "NEW.TXT: unknown method 12"})
        EXPECT_NE(r.out.find(msg), std::string::npos) << msg << "\n" << r.out;
    // A damaged member stops after its own message, with no file under its name.
    r = RunProgram({ZK_PKXARC, "-t", root + "/arcs/bad"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("BAD.TXT: fails CRC check"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Tested GOOD.TXT: ok"), std::string::npos) << r.out;
}

// The listing's columns stay in line: a name wider than its column (a path inside an archive
// directory) stands on a line of its own, its figures on the next under an empty name column.
TEST_F(Processor, ListingKeepsItsColumnsForLongPaths) {
    WriteFile(root + "/arcs/deep.arc",
              Stored("TOP.TXT", "top") +
                  Arc6Dir("DOCS", Arc6Dir("SUB", Stored("DEEP.TXT", "deep inside"))) + EndMarker());
    Ran r = RunProgram({ZK_PKXARC, "-v", root + "/arcs/deep"});
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(r.out.substr(at, nl - at));
    // The length column ends where the heading's "Length" ends, on every line with a length.
    const size_t lengthEnd = lines.at(0).find("Length") + 6;
    auto at = [&](const std::string& start) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].compare(0, start.size(), start) == 0) return i;
        return lines.size();
    };
    const size_t top = at("TOP.TXT "), deep = at("DOCS/SUB/DEEP.TXT");
    ASSERT_LT(top, lines.size()) << r.out;
    ASSERT_LT(deep + 1, lines.size()) << r.out;
    EXPECT_EQ(lines[top].substr(lengthEnd - 2, 2), " 3") << r.out;
    EXPECT_EQ(lines[deep], "DOCS/SUB/DEEP.TXT") << r.out;
    EXPECT_EQ(lines[deep + 1].substr(0, 12), std::string(12, ' ')) << r.out;
    EXPECT_EQ(lines[deep + 1].substr(lengthEnd - 3, 3), " 11") << r.out;
    EXPECT_NE(lines[deep + 1].find("Stored"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DOCS/                    Subdir"), std::string::npos) << r.out;
}

// The test's closing line counts the damaged members in plain words.
TEST_F(Processor, TestCountsTheDamagedMembers) {
    std::string bad = Stored("BAD.TXT", "abc");
    bad[23] ^= 0x55;  // CRC no longer matches
    const std::string good = Stored("GOOD.TXT", "good");
    const struct {
        std::string archive;
        std::string last;
    } cases[] = {
        {good, "No errors\n"}, {bad + good, "1 error\n"}, {bad + good + bad, "2 errors\n"}};
    for (const auto& c : cases) {
        WriteFile(root + "/arcs/count.arc", c.archive + EndMarker());
        Ran r = RunProgram({ZK_PKXARC, "-t", root + "/arcs/count"});
        EXPECT_EQ(r.code, c.last == "No errors\n" ? 0 : 1) << r.out;
        ASSERT_GE(r.out.size(), c.last.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.last.size()), c.last) << r.out;
    }
}

// Control characters in names reach no reader as controls: a member named to retitle or clear
// the terminal is written as its code page 437 glyphs in UTF-8, listed, tested, extracted
// (refused) and named in messages, and so is a control character from the command line.
TEST_F(Processor, NamesNeverCarryControlCharactersToTheReader) {
    const std::string title = "\x1b]0;pwn\x07", clear = "\x1b[2J\x7f";
    WriteFile(root + "/arcs/ctl.arc", Stored(title, "a") + Stored(clear, "b") + EndMarker());
    // ESC is U+2190, BEL U+2022, DEL U+2302.
    const std::string titleShown = "\u2190]0;pwn\u2022", clearShown = "\u2190[2J\u2302";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> messages;
    } cases[] = {
        {{ZK_PKXARC, "-v", root + "/arcs/ctl"}, {titleShown + "  ", clearShown}},
        {{ZK_PKXARC, "-t", root + "/arcs/ctl"},
         {"Tested " + titleShown + ": ok", "Tested " + clearShown + ": ok"}},
        {{ZK_PKXARC, root + "/arcs/ctl", root + "/out"},
         {titleShown + ": not a plain file name; skipped",
          clearShown + ": not a plain file name; skipped"}},
        {{ZK_PKXARC, "-t", root + "/arcs/ctl", "\x1b[5m*"}, {"\u2190[5m*: no such member"}},
        {{ZK_PKXARC, "-t", root + "/arcs/\x1b[H"}, {"\u2190[H: archive not found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        Ran r = RunProgram(c.args);
        for (char ch : r.out)
            EXPECT_FALSE((static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7F)
                << "control byte " << static_cast<int>(ch) << " in\n"
                << r.out;
        for (const std::string& m : c.messages)
            EXPECT_NE(r.out.find(m), std::string::npos) << m << "\n" << r.out;
    }
    EXPECT_TRUE(Entries(root + "/out").empty());
}

// A member named in code page 437 is found by the UTF-8 spelling of its name, the one it is
// written under, as well as by its own bytes.
TEST_F(Processor, FindsACodePage437NameByItsUtf8Spelling) {
    WriteFile(root + "/arcs/cp.arc",
              Stored("CAF\x82.DOC", "menu") + Stored("CAFE.DOC", "other") + EndMarker());
    for (const std::string& name :
         {std::string("CAF\u00E9.DOC"), std::string("caf\u00E9.doc"), std::string("CAF\x82.DOC")}) {
        SCOPED_TRACE(name);
        RemoveTree(root + "/out");
        mkdir((root + "/out").c_str(), 0755);
        Ran r = RunProgram({ZK_PKXARC, root + "/arcs/cp", name, root + "/out"});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(Entries(root + "/out"), std::set<std::string>{"CAF\u00E9.DOC"}) << r.out;
        EXPECT_EQ(ReadFile(root + "/out/CAF\u00E9.DOC"), "menu");
    }
}

// A name holding a wildcard is no file name: extracting everything leaves it out with the
// same message as other names that are not plain, and goes on with the rest.
TEST_F(Processor, LeavesOutNamesWithWildcardsWhenExtractingEverything) {
    const std::string archive = Stored("*.TXT", "star") + Stored("A?.DOC", "query") +
                                Stored("GOOD.TXT", "good") + EndMarker();
    WriteFile(root + "/arcs/wild.arc", archive);
    Ran r = RunProgram({ZK_PKXARC, root + "/arcs/wild", root + "/out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Entries(root + "/out"), std::set<std::string>{"GOOD.TXT"});
    for (const char* msg :
         {"*.TXT: not a plain file name; skipped", "A?.DOC: not a plain file name; skipped"})
        EXPECT_NE(r.out.find(msg), std::string::npos) << msg << "\n" << r.out;
}

TEST_F(Processor, ReportsAnArchiveCutShort) {
    std::string whole = ReadFile(root + "/arcs/real.arc");
    WriteFile(root + "/arcs/cut.arc", test::CutShort(whole, whole.size() / 2));
    Ran r = RunProgram({ZK_PKXARC, root + "/arcs/cut", root + "/out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("the archive ends inside this member"), std::string::npos) << r.out;
}

TEST_F(Processor, PrintsAMemberAsOneJob) {
    const std::string printer = root + "/printer.out";
    std::vector<std::pair<std::string, std::string>> env = {{"LPT1", printer}};
    Ran r = RunProgram(
        {ZK_PKXARC, "-p", Upper(root + "/arcs/real"), "HEXS.TXT", Upper(root + "/out")}, env);
    EXPECT_EQ(r.code, 0) << r.out;
    r = RunProgram({ZK_PKXARC, "-p", root + "/arcs/real", "TINY.TXT", root + "/out"}, env);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFile(printer),
              fixtures::FixtureData("hex", 3000, 4) + fixtures::FixtureData("text", 9, 1));
    EXPECT_TRUE(Entries(root + "/out").empty());
    // Through a command.
    env = {{"LPT1", "|cat > '" + root + "/piped.out'"}};
    r = RunProgram({ZK_PKXARC, "-p", root + "/arcs/real", "TINY.TXT", root + "/out"}, env);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFile(root + "/piped.out"), fixtures::FixtureData("text", 9, 1));
    // A damaged member prints nothing.
    std::string bad = Stored("BAD.TXT", "abc");
    bad[23] ^= 0x55;
    WriteFile(root + "/arcs/bad.arc", bad + EndMarker());
    env = {{"LPT1", root + "/bad.out"}};
    r = RunProgram({ZK_PKXARC, "-p", root + "/arcs/bad", "BAD.TXT", root + "/out"}, env);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(Exists(root + "/bad.out") && !ReadFile(root + "/bad.out").empty());
    // A FIFO that no one reads is a printer not ready: said at once, not waited for.
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    env = {{"LPT1", root + "/fifo"}};
    r = RunProgram({"/usr/bin/timeout", "20", ZK_PKXARC, "-p", root + "/arcs/real", "TINY.TXT"},
                   env);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("TINY.TXT: printer not ready; not printed"), std::string::npos) << r.out;
}

TEST_F(Processor, ListsAndTestsUnderBothNames) {
    Ran r = RunProgram({ZK_ARCE, "-v", root + "/arcs/real"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("HEX.TXT           50002  Squeezed"), std::string::npos) << r.out;
    r = RunProgram({ZK_ARCE, "-t", root + "/arcs/real"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("No errors"), std::string::npos) << r.out;
    EXPECT_EQ(RunProgram({ZK_PKXARC}).code, 2);
    EXPECT_EQ(RunProgram({ZK_PKXARC, "--help"}).code, 0);
}

// On a terminal the program asks before replacing a file; the answer is one key.
using test::AnswerPrompt;

TEST_F(Processor, AsksBeforeOverwritingOnATerminal) {
    WriteFile(root + "/out/TINY.TXT", "keep");
    const std::vector<std::string> args = {ZK_PKXARC, root + "/arcs/real", "TINY.TXT",
                                           root + "/out"};
    int code = -1;
    std::string seen = AnswerPrompt(args, 'n', code);
    EXPECT_EQ(code, 0) << seen;
    EXPECT_EQ(ReadFile(root + "/out/TINY.TXT"), "keep");
    seen = AnswerPrompt(args, 'y', code);
    EXPECT_EQ(code, 0) << seen;
    EXPECT_EQ(ReadFile(root + "/out/TINY.TXT"), fixtures::FixtureData("text", 9, 1));
    EXPECT_EQ(Entries(root + "/out"), std::set<std::string>{"TINY.TXT"});
}

// One stored member of 1 GiB of zeros (or size bytes), sparse on disk (its CRC is 0), after
// the members in before: an extraction that takes long enough to be caught in the middle.
void WriteZerosArchive(const std::string& archive, const std::string& before = "",
                       uint32_t size = 1u << 30) {
    const std::string header =
        test::ArcHeader({.name = "ZEROS.BIN", .stored = size, .length = size, .crc = 0, .date = 0});
    WriteFile(archive, before + header);
    int fd = open(archive.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "\x1A\x00", 2, static_cast<off_t>(before.size() + header.size()) + size),
              2);
    close(fd);
}

// A signal that ends the program mid-member leaves no temporary file behind.
TEST_F(Processor, InterruptedExtractionLeavesNoPartialFile) {
    const std::string archive = root + "/arcs/zeros.arc";
    WriteZerosArchive(archive);
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execl(ZK_PKXARC, ZK_PKXARC, archive.c_str(), (root + "/out").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait until the member's file is being written (under a temporary name, or open without
    // a name yet), then interrupt the program.
    bool seen = false;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (int i = 0; i < 5000 && !seen; ++i) {
        for (const std::string& e : Entries(root + "/out"))
            seen = seen || e.rfind(".pkxarc-", 0) == 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(fds, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::error_code ec2;
            const std::string to = std::filesystem::read_symlink(it->path(), ec2).string();
            seen = seen || (!ec2 && to.rfind(root + "/out/", 0) == 0);
        }
        if (!seen) usleep(1000);
    }
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(Entries(root + "/out"), std::set<std::string>{});
}

// Past the file size limit the member fails as a write failure: its temporary file goes, and
// the members after it are still extracted.
TEST_F(Processor, AFileSizeLimitFailsTheMemberAndTheRestGoOn) {
    const std::string big(300000, 'b');
    WriteFile(root + "/arcs/big.arc",
              Stored("BIG.BIN", big) + Stored("SMALL.TXT", "small") + EndMarker());
    Ran r = RunProgram({"/bin/sh", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"", ZK_PKXARC,
                        root + "/arcs/big", root + "/out"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("BIG.BIN: write failed: File too large; not written"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Extracted SMALL.TXT"), std::string::npos) << r.out;
    EXPECT_EQ(Entries(root + "/out"), std::set<std::string>{"SMALL.TXT"});
    EXPECT_EQ(ReadFile(root + "/out/SMALL.TXT"), "small");
}

// TERM, INT or HUP at any moment of a long extraction leaves no temporary file: a signal is
// held off while a temporary name is being made, recorded, given up or renamed away. Each
// member replaces a file of its name (answered "all" on a terminal), so each goes through a
// named temporary file. Many runs of a 3,000-member archive, each signalled after a random
// member and a random moment more.
TEST_F(Processor, SignalsAtRandomMomentsLeaveNoTemporaryFile) {
    constexpr int kMembers = 3000, kRuns = 100;
    const std::string out = root + "/out";
    std::string archive;
    for (int i = 0; i < kMembers; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.TXT", i);
        archive += Stored(name, "x");
        WriteFile(out + "/" + name, "");
    }
    WriteFile(root + "/arcs/many.arc", archive + EndMarker());
    std::mt19937 rng(13);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int leftBehind = 0, signalled = 0;
    for (int run = 0; run < kRuns; ++run) {
        int master;
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(ZK_PKXARC, ZK_PKXARC, (root + "/arcs/many.arc").c_str(), out.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Answer the first question with "all", read the progress lines until the chosen
        // member is done, then wait a little more. The reading waits for the output or the
        // end of the program however long a busy machine takes to start it; only a silence
        // no run comes near stops it, as a failure.
        const int after = std::uniform_int_distribution<int>(1, 100)(rng);
        const int spinNs = std::uniform_int_distribution<int>(0, 100000)(rng);
        std::string seen;
        bool answered = false;
        int lines = 0;
        char buf[4096];
        while (lines < after) {
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 300000) == 0) {
                ADD_FAILURE() << "run " << run << ": no output for five minutes";
                break;
            }
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            if (!answered) {
                seen.append(buf, static_cast<size_t>(n));
                if (seen.find("Overwrite?") == std::string::npos) continue;
                ASSERT_EQ(write(master, "a", 1), 1);
                answered = true;
                continue;
            }
            lines += static_cast<int>(std::count(buf, buf + n, '\n'));
        }
        struct timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        do clock_gettime(CLOCK_MONOTONIC, &t1);
        while ((t1.tv_sec - t0.tv_sec) * 1000000000L + (t1.tv_nsec - t0.tv_nsec) < spinNs);
        const int sig = signals[run % 3];
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        EXPECT_TRUE(answered) << seen;
        if (WIFSIGNALED(status) && WTERMSIG(status) == sig) ++signalled;
        for (const std::string& e : Entries(out))
            if (e.rfind(".pkxarc-", 0) == 0) {
                ++leftBehind;
                ADD_FAILURE() << "run " << run << ", signal " << sig << " after " << lines
                              << " members left " << e << " (wait status " << status << ")";
                std::filesystem::remove(out + "/" + e);
            }
    }
    EXPECT_EQ(leftBehind, 0) << "of " << kRuns << " runs";
    EXPECT_GT(signalled, kRuns / 2);  // most runs were cut short, not finished before the signal
    EXPECT_EQ(Entries(out).size(), static_cast<size_t>(kMembers));
}

// A file that takes the member's name while the member is being written (made by another
// program, which the run's index of the directory does not see) is never replaced unasked:
// the question comes as for a file that was there, and the answer holds. Unnamed files and
// temporary names alike.
TEST_F(Processor, ANameTakenWhileTheMemberIsWrittenIsAskedAbout) {
    constexpr uint32_t kSize = 256u << 20;
    const std::string archive = root + "/arcs/late.arc";
    WriteZerosArchive(archive, Stored("FIRST.TXT", "1"), kSize);
    for (const bool temporaryNames : {false, true}) {
        for (const char key : {'n', 'y'}) {
            SCOPED_TRACE(std::string(temporaryNames ? "temporary names, " : "unnamed files, ") +
                         key);
            const std::string out =
                root + "/out" + std::to_string(temporaryNames) + std::string(1, key);
            mkdir(out.c_str(), 0755);
            std::vector<std::string> args = {ZK_PKXARC, archive, out};
            if (temporaryNames) args.insert(args.begin(), ZK_REFUSE_TMPFILE);
            bool made = false;
            int code = -1;
            const std::string seen = AnswerPrompt(args, key, code, [&](const std::string& sofar) {
                if (made || sofar.find("Extracted FIRST.TXT") == std::string::npos) return;
                WriteFile(out + "/ZEROS.BIN", "theirs");
                made = true;
            });
            EXPECT_TRUE(made) << seen;
            EXPECT_EQ(code, 0) << seen;
            EXPECT_NE(seen.find("ZEROS.BIN exists. Overwrite?"), std::string::npos) << seen;
            struct stat st;
            ASSERT_EQ(stat((out + "/ZEROS.BIN").c_str(), &st), 0);
            if (key == 'n') {
                EXPECT_EQ(ReadFile(out + "/ZEROS.BIN"), "theirs");
            } else {
                EXPECT_EQ(st.st_size, static_cast<off_t>(kSize));
            }
            EXPECT_EQ(Entries(out), (std::set<std::string>{"FIRST.TXT", "ZEROS.BIN"}));
        }
    }
}

// Every signal whose default ends the program removes the member's temporary file first,
// and the program then ends by that signal. Unnamed files are refused, so that the member
// is written under a temporary name.
TEST_F(Processor, EveryEndingSignalLeavesNoTemporaryFile) {
    const std::string archive = root + "/arcs/zeros.arc", out = root + "/out";
    WriteZerosArchive(archive);
    const int signals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                           SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                           SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (const int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        pid_t pid = fork();
        if (pid == 0) {
            const struct rlimit noCore { 0, 0 };
            setrlimit(RLIMIT_CORE, &noCore);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execl(ZK_REFUSE_TMPFILE, ZK_REFUSE_TMPFILE, ZK_PKXARC, archive.c_str(), out.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        bool seen = false;
        for (int i = 0; i < 5000 && !seen; ++i) {
            for (const std::string& e : Entries(out)) seen = seen || e.rfind(".pkxarc-", 0) == 0;
            if (!seen) usleep(1000);
        }
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(seen);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(Entries(out), std::set<std::string>{});
        for (const std::string& e : Entries(out)) std::filesystem::remove(out + "/" + e);
    }
}

// A standard output that closes (pkxarc ... | head) ends the program as it ends cat: by
// SIGPIPE, with nothing said on standard error and no temporary file left.
TEST_F(Processor, AClosedStandardOutputEndsTheRunQuietly) {
    constexpr int kMembers = 3000;
    std::string archive;
    for (int i = 0; i < kMembers; ++i) archive += Stored("F" + std::to_string(i) + ".TXT", "x");
    WriteFile(root + "/arcs/many.arc", archive + EndMarker());
    for (const bool temporaryNames : {false, true}) {
        SCOPED_TRACE(temporaryNames ? "temporary names" : "unnamed files");
        const std::string out = root + "/out" + std::to_string(temporaryNames);
        mkdir(out.c_str(), 0755);
        int outPipe[2], errPipe[2];
        ASSERT_EQ(pipe(outPipe), 0);
        ASSERT_EQ(pipe(errPipe), 0);
        close(outPipe[0]);  // no one reads standard output
        pid_t pid = fork();
        if (pid == 0) {
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
            close(errPipe[0]);
            std::vector<std::string> args = {ZK_PKXARC, root + "/arcs/many", out};
            if (temporaryNames) args.insert(args.begin(), ZK_REFUSE_TMPFILE);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        std::string err;
        char buf[512];
        for (ssize_t n; (n = read(errPipe[0], buf, sizeof buf)) > 0;)
            err.append(buf, static_cast<size_t>(n));
        close(errPipe[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
        EXPECT_EQ(err, "");
        for (const std::string& e : Entries(out)) EXPECT_NE(e.rfind(".pkxarc-", 0), 0u) << e;
    }
}

// Members inside an archive directory are made through descriptors, one directory at a time
// from the destination, never through a symbolic link: a thread swapping the directory with
// a link to a folder outside (as fast as it can, while the members go in) never gets a file
// written outside. Refused members are said as such; the rest are in the real directory,
// whichever of the two names it has at the end. Unnamed files and temporary names alike.
TEST_F(Processor, ADirectorySwappedForALinkMidRunSendsNothingOutside) {
    constexpr int kMembers = 3000, kRuns = 5;
    std::string inside;
    for (int i = 0; i < kMembers; ++i) inside += Stored("F" + std::to_string(i) + ".TXT", "x");
    WriteFile(root + "/arcs/dir.arc", Arc6Dir("D", inside) + EndMarker());
    const std::string outside = root + "/outside";
    mkdir(outside.c_str(), 0755);
    for (const bool temporaryNames : {false, true}) {
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE((temporaryNames ? "temporary names, run " : "unnamed files, run ") +
                         std::to_string(run));
            const std::string out =
                root + "/out" + std::to_string(temporaryNames) + "-" + std::to_string(run);
            const std::string dir = out + "/D", link = out + "/L";
            mkdir(out.c_str(), 0755);
            mkdir(dir.c_str(), 0755);
            ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
            std::atomic<bool> stop{false};
            std::atomic<long> swaps{0};
            std::thread swapper([&] {
                while (!stop.load(std::memory_order_relaxed))
                    if (renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) ==
                        0)
                        swaps.fetch_add(1, std::memory_order_relaxed);
            });
            std::vector<std::string> args = {ZK_PKXARC, root + "/arcs/dir", out};
            if (temporaryNames) args.insert(args.begin(), ZK_REFUSE_TMPFILE);
            Ran r = RunProgram(args);
            stop = true;
            swapper.join();
            EXPECT_GT(swaps.load(), 0);
            EXPECT_EQ(Entries(outside), std::set<std::string>{});
            for (const std::string& e : Entries(outside))
                std::filesystem::remove(outside + "/" + e);
            // Every line: a member extracted, or refused for the link in its way.
            int extracted = 0;
            for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
                const std::string line = r.out.substr(at, nl - at);
                if (line.rfind("Extracted D/F", 0) == 0) {
                    ++extracted;
                } else if (line != "Directory D") {
                    const bool refused =
                        line.find("/D is in the way (a symbolic link, not followed)") !=
                            std::string::npos ||
                        line.find("/D is in the way (replaced again and again") !=
                            std::string::npos;
                    EXPECT_TRUE(refused) << line;
                }
            }
            struct stat st;
            const std::string real =
                lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : link;
            const std::set<std::string> made = Entries(real);
            EXPECT_EQ(made.size(), static_cast<size_t>(extracted));
            for (const std::string& e : made) EXPECT_EQ(ReadFile(real + "/" + e), "x") << e;
        }
    }
}

// Which argument is the destination: the last one, only when it names an existing directory
// (names matched ignoring case) or ends with "/"; otherwise every argument after the archive
// is a member and the destination is the current directory.
TEST_F(Processor, LastArgumentIsTheDestinationOnlyWhenItIsADirectory) {
    const std::string run = root + "/run";
    mkdir(run.c_str(), 0755);
    mkdir((run + "/Out").c_str(), 0755);
    const std::string lpt1 = root + "/lpt1.out";
    const std::string tiny = fixtures::FixtureData("text", 9, 1);
    const std::set<std::string> all = {"EMPTY.TXT", "TINY.TXT", "RUNS.BIN", "HEX.TXT",
                                       "HEXS.TXT",  "TEXT.TXT", "MIXED.BIN"};
    struct Case {
        std::vector<std::string> args;  // after the program; run in root/run
        int code;
        std::set<std::string> inRun, inOut;  // files written: current directory, Out
        std::string message;                 // in the output, when not empty
        bool printed = false;                // TINY.TXT went to the printer
    } cases[] = {
        {{"../arcs/real", "TINY.TXT"}, 0, {"TINY.TXT"}, {}, ""},
        {{"../arcs/real", "tiny.txt", "HEX.TXT"}, 0, {"TINY.TXT", "HEX.TXT"}, {}, ""},
        {{"../arcs/real", "TINY.TXT", "Out"}, 0, {}, {"TINY.TXT"}, ""},
        {{"../arcs/real", "TINY.TXT", "OUT"}, 0, {}, {"TINY.TXT"}, ""},
        {{"../arcs/real", "TINY.TXT", "out/"}, 0, {}, {"TINY.TXT"}, ""},
        {{"../arcs/real", "TINY.TXT", run + "/out"}, 0, {}, {"TINY.TXT"}, ""},
        {{"../arcs/real", "TINY.TXT", "new/"}, 1, {}, {}, "new/: no such directory"},
        {{"../arcs/real", "TINY.TXT", "NEW"}, 1, {"TINY.TXT"}, {}, "NEW: no such member"},
        {{"../arcs/real", "out"}, 0, {}, all, ""},
        {{"../arcs/real"}, 0, all, {}, ""},
        {{"--", "../arcs/real", "TINY.TXT"}, 0, {"TINY.TXT"}, {}, ""},
        {{"-p", "../arcs/real", "TINY.TXT"}, 0, {}, {}, "", true},
        {{"-p", "../arcs/real", "TINY.TXT", "OUT"}, 0, {}, {}, "", true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE(shown);
        for (const std::string& e : Entries(run))
            if (e != "Out") std::filesystem::remove_all(run + "/" + e);
        std::filesystem::remove_all(run + "/Out");
        mkdir((run + "/Out").c_str(), 0755);
        std::filesystem::remove(lpt1);
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", run,
                                         ZK_PKXARC};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Ran r = RunProgram(argv, {{"LPT1", lpt1}});
        EXPECT_EQ(r.code, c.code) << r.out;
        std::set<std::string> inRun = Entries(run);
        inRun.erase("Out");
        EXPECT_EQ(inRun, c.inRun) << r.out;
        EXPECT_EQ(Entries(run + "/Out"), c.inOut) << r.out;
        if (!c.message.empty()) {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        }
        if (c.inRun.count("TINY.TXT")) {
            EXPECT_EQ(ReadFile(run + "/TINY.TXT"), tiny);
        }
        if (c.inOut.count("TINY.TXT")) {
            EXPECT_EQ(ReadFile(run + "/Out/TINY.TXT"), tiny);
        }
        EXPECT_EQ(Exists(lpt1) ? ReadFile(lpt1) : "", c.printed ? tiny : "");
    }
}

// Damaged copies of archives made by Debian's arc (the fixtures) and of one made here: each
// member the damage left alone is extracted byte for byte, and no file is written that
// differs from its member; extraction, -t and -v all name the damage, and end with 1.
TEST_F(Processor, GivesBackEveryUntouchedMemberOfADamagedArchive) {
    struct Member {
        std::string name, data;
        size_t from = 0, to = 0;  // its header and data in the archive
    };
    const std::string inner =
        Stored("IN1.TXT", "inside one") + Stored("IN2.TXT", "inside two") + EndMarker();
    std::vector<Member> own = {{"FIRST.TXT", "the first member"},
                               {"NESTED.ARC", inner},
                               {"LAST.TXT", "the last member, a little longer"}};
    std::string made;
    for (Member& m : own) {
        m.from = made.size();
        made += Stored(m.name, m.data);
        m.to = made.size();
    }
    made += EndMarker();
    struct Source {
        std::string file, bytes;
        std::vector<Member> members;
    };
    std::vector<Source> sources = {{"made.arc", made, own}};
    for (const char* fixture : {"real.arc", "many.arc"}) {
        Source src{fixture, ReadFile(std::string(ZK_ARC_FIXTURES) + "/" + fixture), {}};
        arc::Decoder d;
        const int fd = open((std::string(ZK_ARC_FIXTURES) + "/" + fixture).c_str(), O_RDONLY);
        arc::ArchiveWalk w;
        arc::WalkBegin(w, fd, src.bytes.size());
        arc::MemberHeader h;
        while (arc::WalkNext(w, h) == arc::WalkStatus::Member) {
            Member m{h.name, "", h.headerOffset, h.dataOffset + h.storedSize};
            arc::DecodeMember(d, fd, h, Append, &m.data);
            src.members.push_back(m);
        }
        close(fd);
        sources.push_back(src);
    }
    for (const Source& src : sources) {
        const size_t mid = src.members.size() / 2;
        const Member& hit = src.members[mid];
        auto zeroed = [&](size_t at) {
            std::string b = src.bytes;
            b[at] = 0;
            return b;
        };
        auto garbled = [&](size_t at) {
            std::string b = src.bytes;
            b[at] = static_cast<char>(b[at] ^ 0x5A);
            return b;
        };
        struct Damage {
            std::string what, bytes;
            size_t from, to;  // what the damage changed; to = npos: all from there on
            std::string message;
        } damages[] = {
            {"marker zeroed", zeroed(hit.from), hit.from, hit.from + 1,
             "bytes skipped at offset " + std::to_string(hit.from)},
            {"junk before a header",
             src.bytes.substr(0, hit.from) + "junk" + src.bytes.substr(hit.from), hit.from,
             hit.from, "damaged: 4 bytes skipped at offset " + std::to_string(hit.from)},
            {"size field garbled", garbled(hit.from + 16), hit.from + 16, hit.from + 17,
             "damaged: "},
            {"stub in front", std::string("MZ\x90\x00 a DOS program \x1a\x1a", 21) + src.bytes, 0,
             0, "archive found at offset 21"},
            {"cut inside a member", src.bytes.substr(0, (hit.from + hit.to) / 2 + 1),
             (hit.from + hit.to) / 2 + 1, std::string::npos, "the archive ends inside this member"},
        };
        for (const Damage& g : damages) {
            const std::string where = src.file + ", " + g.what;
            WriteFile(root + "/arcs/d.arc", g.bytes);
            RemoveTree(root + "/out");
            mkdir((root + "/out").c_str(), 0755);
            const Ran r = RunProgram({ZK_PKXARC, root + "/arcs/d.arc", root + "/out/"});
            const bool stub = g.what == "stub in front";
            EXPECT_EQ(r.code, stub ? 0 : 1) << where << "\n" << r.out;
            EXPECT_NE(r.out.find(g.message), std::string::npos) << where << "\n" << r.out;
            std::map<std::string, std::string> byName;
            for (const Member& m : src.members) byName[m.name] = m.data;
            for (const std::string& f : Entries(root + "/out")) {
                ASSERT_TRUE(byName.count(f)) << where << ": wrote " << f;
                EXPECT_TRUE(ReadFile(root + "/out/" + f) == byName[f]) << where << ": " << f;
            }
            for (const Member& m : src.members) {
                const bool touched =
                    g.to == std::string::npos ? m.to > g.from : m.from < g.to && m.to > g.from;
                if (!touched) {
                    EXPECT_TRUE(Exists(root + "/out/" + m.name)) << where << ": " << m.name;
                }
            }
            if (stub) continue;
            // Testing and listing meet the same damage.
            for (const char* mode : {"-t", "-v"}) {
                const Ran again = RunProgram({ZK_PKXARC, mode, root + "/arcs/d.arc"});
                EXPECT_EQ(again.code, 1) << where << " " << mode << "\n" << again.out;
                EXPECT_NE(again.out.find(g.message), std::string::npos)
                    << where << " " << mode << "\n"
                    << again.out;
            }
        }
    }
}

// A member the file cuts short is listed from its header, marked, and counted; -t reports it.
TEST_F(Processor, ListsAMemberTheFileCutsShort) {
    const std::string a = Stored("WHOLE.TXT", "all of it"), b = Stored("CUT.TXT", "cut here");
    WriteFile(root + "/arcs/cut.arc", a + b.substr(0, b.size() - 3));
    Ran r = RunProgram({ZK_PKXARC, "-v", root + "/arcs/cut.arc"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("WHOLE.TXT             9  Stored"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CUT.TXT               8  Stored              8    0%  1987-01-02 "
                         "13:04  "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  cut short\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 files"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CUT.TXT: the archive ends inside this member"), std::string::npos)
        << r.out;
    r = RunProgram({ZK_PKXARC, "-t", root + "/arcs/cut.arc"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("CUT.TXT: the archive ends inside this member"), std::string::npos)
        << r.out;
    r = RunProgram({ZK_PKXARC, root + "/arcs/cut.arc", root + "/out/"});
    EXPECT_EQ(Entries(root + "/out"), std::set<std::string>{"WHOLE.TXT"});
}

// Names that hold '/' or '\': a top-level ARC member's are written with '_', an Acorn
// member's '/' reads as '.' at every level. The listing shows the name as stored, the
// command line names the member by the name it is written under, and two members that come
// to one name meet the overwrite question like any existing file.
TEST_F(Processor, WritesCpmAndAcornNamesWithSlashesUnderHostNames) {
    const std::string cpm = Stored("FONTM/2.COM", "font") + Stored("S/TREK.BAS", "10 REM TREK") +
                            Stored("CCP/M-06.88", "ccp") + Stored("B\\S.TXT", "back") +
                            Stored("S_TREK.BAS", "same host name") + EndMarker();
    const std::string spark =
        SparkMember(0x82, "READ/ME", "readme", "readme") +
        SparkDir("DOCS", SparkMember(0x82, "NOTE/TXT", "note", "note") + EndMarker()) +
        std::string("\x1a\x80", 2);
    WriteFile(root + "/arcs/cpm.arc", cpm);
    WriteFile(root + "/arcs/spark.arc", spark);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;  // written, path under out/ to content
        std::vector<std::string> messages;
    } cases[] = {
        {"every CP/M member; the second S_TREK.BAS is not written over the first",
         {root + "/arcs/cpm.arc", root + "/out/"},
         {{"FONTM_2.COM", "font"},
          {"S_TREK.BAS", "10 REM TREK"},
          {"CCP_M-06.88", "ccp"},
          {"B_S.TXT", "back"}},
         {"Extracted S/TREK.BAS as S_TREK.BAS", "Extracted B\\S.TXT as B_S.TXT",
          "S_TREK.BAS: exists; not overwritten (no terminal to ask)"}},
        {"named by the host name",
         {root + "/arcs/cpm.arc", "s_trek.bas", "FONTM_2.*", root + "/out/"},
         {{"FONTM_2.COM", "font"}, {"S_TREK.BAS", "10 REM TREK"}},
         {"Extracted FONTM/2.COM as FONTM_2.COM"}},
        {"a stored name with '/' names no top-level member",
         {root + "/arcs/cpm.arc", "S/TREK.BAS", root + "/out/"},
         {},
         {"S/TREK.BAS: no such member"}},
        {"Acorn names, top level and in a directory",
         {root + "/arcs/spark.arc", root + "/out/"},
         {{"READ.ME", "readme"}, {"DOCS/NOTE.TXT", "note"}},
         {"Extracted READ.ME"}},
    };
    for (const Case& c : cases) {
        RemoveTree(root + "/out");
        mkdir((root + "/out").c_str(), 0755);
        std::vector<std::string> args = {ZK_PKXARC};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran r = RunProgram(args);
        std::set<std::string> top;
        for (const auto& [path, content] : c.files) {
            top.insert(path.substr(0, path.find('/')));
            EXPECT_EQ(ReadFile(root + "/out/" + path), content) << c.what << ": " << path;
        }
        EXPECT_EQ(Entries(root + "/out"), top) << c.what << "\n" << r.out;
        for (const std::string& m : c.messages)
            EXPECT_NE(r.out.find(m), std::string::npos) << c.what << ": " << m << "\n" << r.out;
    }
    const Ran list = RunProgram({ZK_PKXARC, "-v", root + "/arcs/cpm.arc"});
    EXPECT_EQ(list.code, 0) << list.out;
    for (const char* shown : {"\nFONTM/2.COM ", "\nS/TREK.BAS ", "\nCCP/M-06.88 ", "\nB\\S.TXT "})
        EXPECT_NE(list.out.find(shown), std::string::npos) << shown << "\n" << list.out;
}

// A crunched member that decodes past its length: when the length's bytes pass the CRC they
// are written and the rest is said to be dropped; when they do not, nothing is written.
TEST_F(Processor, WritesAPaddedCrunchedMemberToItsLength) {
    const std::string real = ReadFile(root + "/arcs/real.arc");
    const std::string text = fixtures::FixtureData("text", 90000, 5);
    std::string member;  // TEXT.TXT, crunched (method 8), as arc wrote it
    {
        const int fd = open((root + "/arcs/real.arc").c_str(), O_RDONLY);
        arc::ArchiveWalk w;
        arc::WalkBegin(w, fd, real.size());
        arc::MemberHeader h;
        while (arc::WalkNext(w, h) == arc::WalkStatus::Member)
            if (h.name == "TEXT.TXT") member = real.substr(h.headerOffset, 29 + h.storedSize);
        close(fd);
    }
    ASSERT_EQ(member[1], 8);
    const uint32_t length = 90000 - 100;
    auto withLength = [&](uint16_t crc) {
        std::string m = member;
        for (int i = 0; i < 4; ++i) m[25 + i] = static_cast<char>(length >> (8 * i));
        m[23] = static_cast<char>(crc & 0xFF);
        m[24] = static_cast<char>(crc >> 8);
        return m + EndMarker();
    };
    const uint16_t crc = CrcOf(text.substr(0, length));
    WriteFile(root + "/arcs/padded.arc", withLength(crc));
    Ran r = RunProgram({ZK_PKXARC, root + "/arcs/padded.arc", root + "/out/"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("TEXT.TXT: 100 bytes after the member's length dropped"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(ReadFile(root + "/out/TEXT.TXT") == text.substr(0, length));
    r = RunProgram({ZK_PKXARC, "-t", root + "/arcs/padded.arc"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Tested TEXT.TXT: ok; 100 bytes after the member's length dropped"),
              std::string::npos)
        << r.out;

    RemoveTree(root + "/out");
    mkdir((root + "/out").c_str(), 0755);
    WriteFile(root + "/arcs/padded.arc", withLength(static_cast<uint16_t>(crc ^ 1)));
    r = RunProgram({ZK_PKXARC, root + "/arcs/padded.arc", root + "/out/"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("TEXT.TXT: damaged: longer than its header says; not written"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(Entries(root + "/out").empty());
}

}  // namespace
}  // namespace zk::arctest
