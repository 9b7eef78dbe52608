// Extraction end to end: the shell and the real processor on a pseudo-terminal. Each case
// starts the shell in a fresh directory whose ZLK.CNF points at wrappers named pkxarc and
// arce; each wrapper writes its arguments to a log and runs the real processor, so a test sees
// every run, what the processor wrote, and the screen before, during and after.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "support.h"

namespace {

using zk::harness::Options;
using zk::harness::Term;
using zk::test::Exists;
using zk::test::ReadFile;
using zk::test::RemoveTree;
using zk::test::WriteFile;

constexpr int kHeading = 0x4F, kPrompt = 0x2E;
constexpr const char* kReturn = "Press any key to return to Zelkovan...";
constexpr const char* kQuestionPk = "Extract file to Screen, Printer, File or ESC (S,P,F,ESC)";
constexpr const char* kQuestionArce = "Extract file to Screen or File or ESC (S,F,ESC)";

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

// The members of the fixture archives, as make_fixtures.sh wrote them.
std::string DataBin() {
    std::string d;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 256; ++i) d += static_cast<char>(i);
    for (int i = 0; i < 2000; ++i) d += static_cast<char>((i * 7) % 256);
    return d;
}
std::string ReadmeLine(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "Line %02d of the readme", n);
    return buf;
}
std::string Readme() {
    std::string d;
    for (int i = 1; i <= 30; ++i) d += ReadmeLine(i) + "\r\n";
    return d;
}
std::string MemberName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "M%02d.TXT", i);
    return buf;
}
std::string MemberText(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "member %02d\r\n", i);
    return buf + std::string(static_cast<size_t>(i), 'x') + "\r\n";
}

// Every cell of the screen, characters and attributes.
struct Snapshot {
    std::vector<std::string> rows;
    std::vector<int> attrs;
};
Snapshot Take(const Term& t) {
    Snapshot s;
    for (int r = 1; r <= 25; ++r) {
        s.rows.push_back(t.RowText(r));
        for (int c = 1; c <= 80; ++c) s.attrs.push_back(t.Attr(r, c));
    }
    return s;
}
// The same screen, but for the Free field, which a run may change by writing files.
bool SameScreen(const Snapshot& a, const Snapshot& b) {
    for (int r = 1; r <= 25; ++r) {
        if (r == 15) continue;
        if (a.rows[r - 1] != b.rows[r - 1]) return false;
        for (int c = 1; c <= 80; ++c)
            if (a.attrs[(r - 1) * 80 + c - 1] != b.attrs[(r - 1) * 80 + c - 1]) return false;
    }
    return true;
}

class ExtractE2E : public ::testing::Test {
  protected:
    zk::test::TempDir rootDir{"/tmp/z"}, destDir{"/tmp/d"};
    std::string root =
        rootDir.string();  // start directory: ZLK.CNF and the archives; proc/ and tmp/ below it
    std::string dest = destDir.string();  // the destination, as short as /tmp/dXXXXXX
    std::string log;  // one line per processor run: its arguments after the program, each
                      // ending in "|"

    void SetUp() override {
        log = root + "/runs.log";
        mkdir((root + "/proc").c_str(), 0755);
        mkdir((root + "/tmp").c_str(), 0700);
        for (const char* name : {"pkxarc", "arce"}) {
            std::string w = root + "/proc/" + name;
            WriteFile(w, std::string("#!/bin/sh\n") +
                             "for a in \"$@\"; do printf '%s|' \"$a\"; done >> \"$ZK_RUN_LOG\"\n"
                             "echo >> \"$ZK_RUN_LOG\"\n"
                             "exec " ZK_BIN_DIR "/" +
                             name + " \"$@\"\n");
            chmod(w.c_str(), 0755);
        }
        for (const char* a : {"one.arc", "t.arc", "bad.arc", "wild.arc"})
            WriteFile(root + "/" + a, ReadFile(std::string(ZK_EXTRACT_FIXTURES "/") + a));
        Config(false);
    }

    void Config(bool arce) {
        WriteFile(root + "/ZLK.CNF", root + "/proc\n" + (arce ? "1" : "2") + "\n" + dest +
                                         "\n30\n7\n3\n112\n79\n7\n31\n46\n");
    }

    Options Opts(const std::string& archive, const std::string& lpt1 = "") {
        Options o;
        o.argv = {ZK_BIN_DIR "/zelkovan", archive};
        o.cwd = root;
        o.unset = {"COLORTERM", "NO_COLOR", "ZLK", "ZELKOVAN_CWD_FILE"};
        o.env["ZK_RUN_LOG"] = log;
        o.env["TMPDIR"] = root + "/tmp";
        o.env["LPT1"] = lpt1.empty() ? root + "/lpt1.out" : lpt1;
        return o;
    }

    std::vector<std::string> Runs() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(log));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    std::string Run(std::vector<std::string> args) const {
        std::string s;
        for (const std::string& a : args) s += a + "|";
        return s;
    }
};

// Waits for the main screen of an archive whose first member is first.
void Started(Term& t, const std::string& first) {
    ASSERT_TRUE(t.WaitForText(2, first)) << t.Dump();
    ASSERT_TRUE(t.WaitForText(22, "Commands:")) << t.Dump();
}

// E on the member under the bar and `choice` at the question: the run ends with its prompt.
void Extract(Term& t, const std::string& choice) {
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, kQuestionPk)) << t.Dump();
    t.SendKey(choice);
    ASSERT_TRUE(t.WaitForScreenContains(kReturn)) << t.Dump();
}

// A key at the prompt after a run or a view: back to the main screen.
void BackToCatalog(Term& t, const std::string& key = "x") {
    t.SendKey(key);
    ASSERT_TRUE(t.WaitForText(22, "Commands:")) << t.Dump();
}

// Alt-X once files went to the destination: the question whether to stay there, N, and
// the exit's status 0.
void LeaveWithoutStaying(Term& t) {
    t.SendKey("Alt-X");
    ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
    t.SendKey("n");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// The row that holds text, or 0.
int RowOf(const Term& t, const std::string& text) {
    for (int r = 1; r <= 25; ++r)
        if (t.RowText(r).find(text) != std::string::npos) return r;
    return 0;
}

TEST_F(ExtractE2E, FileWritesTheMemberByteExactAndThePromptFollowsTheOutput) {
    struct Case {
        int line;
        std::string member, content;
        std::string key;  // the choice, in either case
    } cases[] = {
        {1, "DATA.BIN", DataBin(), "f"},
        {2, "README.TXT", Readme(), "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        RemoveTree(dest + "/" + c.member);
        unlink(log.c_str());
        Term t(Opts("ONE"));
        Started(t, "DATA.BIN");
        for (int i = 1; i < c.line; ++i) t.SendKey("Down");
        ASSERT_TRUE(t.WaitForText(8, std::to_string(c.line))) << t.Dump();
        Snapshot before = Take(t);

        ASSERT_NO_FATAL_FAILURE(Extract(t, c.key));
        int prompt = RowOf(t, kReturn);
        EXPECT_GT(prompt, 1) << t.Dump();  // below what the processor wrote from row 1
        EXPECT_NE(t.RowText(1).find_first_not_of(' '), std::string::npos) << t.Dump();
        EXPECT_TRUE(t.CursorVisible());
        EXPECT_EQ(ReadFile(dest + "/" + c.member), c.content);
        EXPECT_EQ(Runs(), std::vector<std::string>{Run({"--", "one.arc", c.member, dest})});

        t.SendKey("x");
        ASSERT_TRUE(t.WaitFor([&] { return SameScreen(before, Take(t)); })) << t.Dump(true);
        EXPECT_FALSE(t.CursorVisible());
        // Files went to the destination, so leaving asks whether to stay there.
        ASSERT_NO_FATAL_FAILURE(LeaveWithoutStaying(t));
    }
}

// A member whose name holds a code page 437 letter is handed to the processor by the host
// name it is written under, in UTF-8, and the processor finds it by that name.
TEST_F(ExtractE2E, AMemberWithACodePage437NameIsExtractedByItsUtf8Name) {
    const std::string menu = "caf\x82 menu\r\n";
    WriteFile(root + "/cp.arc", zk::test::ArcArchive({{.name = "CAF\x82.DOC", .data = menu},
                                                      {.name = "PLAIN.TXT", .data = "plain\r\n"}}));
    Term t(Opts("CP"));
    Started(t, "CAF\u00E9.DOC");
    ASSERT_NO_FATAL_FAILURE(Extract(t, "f"));
    EXPECT_FALSE(t.ScreenContains("no such member")) << t.Dump();
    EXPECT_EQ(Runs(), std::vector<std::string>{Run({"--", "cp.arc", "CAF\u00E9.DOC", dest})});
    EXPECT_EQ(ReadFile(dest + "/CAF\u00E9.DOC"), menu);
    EXPECT_EQ(Entries(dest), std::set<std::string>{"CAF\u00E9.DOC"});
    ASSERT_NO_FATAL_FAILURE(BackToCatalog(t));
}

TEST_F(ExtractE2E, TheProcessorGetsTheUsersKeysWhileItRuns) {
    const std::string unix = "unix one\nunix two\nunix three\n", old = "the user's own\n";
    struct Case {
        std::string answer, content;
    } cases[] = {{"y", unix}, {"n", old}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        WriteFile(dest + "/UNIX.TXT", old);
        Term t(Opts("ONE"));
        Started(t, "DATA.BIN");
        t.SendKey("End");
        ASSERT_TRUE(t.WaitForText(8, "3")) << t.Dump();
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForText(11, kQuestionPk)) << t.Dump();
        t.SendKey("f");
        ASSERT_TRUE(t.WaitForScreenContains("Overwrite?")) << t.Dump();
        EXPECT_FALSE(t.ScreenContains(kReturn));
        t.SendKey(c.answer);
        ASSERT_TRUE(t.WaitForScreenContains(kReturn)) << t.Dump();
        EXPECT_EQ(ReadFile(dest + "/UNIX.TXT"), c.content);
        ASSERT_NO_FATAL_FAILURE(BackToCatalog(t, "Esc"));
        ASSERT_NO_FATAL_FAILURE(LeaveWithoutStaying(t));
    }
}

TEST_F(ExtractE2E, YesAtExitHandsTheDestinationOn) {
    // With ZELKOVAN_CWD_FILE the directory goes into that file as it is spelt on disk; without
    // it, the last line printed names it.
    for (bool withFile : {true, false}) {
        SCOPED_TRACE(withFile);
        const std::string cwdFile = root + "/cwd.out";
        unlink(cwdFile.c_str());
        unlink((dest + "/DATA.BIN").c_str());
        Options o = Opts("ONE");
        if (withFile) o.env["ZELKOVAN_CWD_FILE"] = cwdFile;
        Term t(o);
        Started(t, "DATA.BIN");
        ASSERT_NO_FATAL_FAILURE(Extract(t, "f"));
        ASSERT_NO_FATAL_FAILURE(BackToCatalog(t));
        t.SendKey("Alt-X");
        ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
        t.SendKey("q");  // ignored
        t.SendKey("Y");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
        if (withFile) {
            EXPECT_EQ(ReadFile(cwdFile), dest + "\n");
        } else {
            EXPECT_TRUE(t.ScreenContains("Extracted files are in " + dest)) << t.Dump();
        }
    }
}

TEST_F(ExtractE2E, ADestinationWithBlanksIsOneArgument) {
    const std::string spaced = root + "/a dir with blanks";
    ASSERT_EQ(mkdir(spaced.c_str(), 0755), 0);
    Term t(Opts("ONE"));
    Started(t, "DATA.BIN");
    t.SendKey("Alt-D");
    ASSERT_TRUE(t.WaitForScreenContains("Enter destination")) << t.Dump();
    t.SendText(spaced);
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("Enter destination"); })) << t.Dump();
    ASSERT_NO_FATAL_FAILURE(Extract(t, "f"));
    EXPECT_EQ(Runs(), std::vector<std::string>{Run({"--", "one.arc", "DATA.BIN", spaced})});
    EXPECT_EQ(ReadFile(spaced + "/DATA.BIN"), DataBin());
    ASSERT_NO_FATAL_FAILURE(BackToCatalog(t));
}

// An archive whose name starts with "-" reaches the processor as the archive, not an option.
TEST_F(ExtractE2E, AnArchiveNamedLikeAnOptionIsStillTheArchive) {
    WriteFile(root + "/-P.ARC", ReadFile(root + "/one.arc"));
    Term t(Opts("-P"));
    Started(t, "DATA.BIN");
    ASSERT_NO_FATAL_FAILURE(Extract(t, "f"));
    EXPECT_EQ(Runs(), std::vector<std::string>{Run({"--", "-P.ARC", "DATA.BIN", dest})});
    EXPECT_TRUE(ReadFile(dest + "/DATA.BIN") == DataBin()) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("archive not found")) << t.Dump();
    ASSERT_NO_FATAL_FAILURE(BackToCatalog(t));
}

// One step of a viewing: send a key, then wait until a row starts with a text.
struct ViewStep {
    std::string key;  // empty: no key
    int row;
    std::string text;
};

TEST_F(ExtractE2E, ScreenPagesTheMemberFromAPrivateDirectoryAndLeavesNothing) {
    const std::string more = " -More- Press SPACE for line, ENTER for page, ESC to abort. ";
    const std::string end = std::string("End of file - ") + kReturn;
    struct Case {
        const char* what;
        int line;
        std::string member, content;
        std::vector<ViewStep> steps;
    } cases[] = {
        {"Space adds a line, Enter a page",
         2,
         "README.TXT",
         Readme(),
         {{"", 2, ReadmeLine(1)},
          {"", 24, ReadmeLine(23)},
          {"", 25, more},
          {"x", 25, more},  // other keys do nothing
          {"Space", 24, ReadmeLine(24)},
          {"", 2, ReadmeLine(2)},
          {"", 23, ReadmeLine(23)},
          {"Enter", 2, ReadmeLine(25)},
          {"", 7, ReadmeLine(30)},
          {"", 8, std::string(80, ' ')},
          {"", 25, end}}},
        {"lines ended by a line feed alone",
         3,
         "UNIX.TXT",
         "unix one\nunix two\nunix three\n",
         {{"", 2, "unix one  "}, {"", 3, "unix two  "}, {"", 4, "unix three  "}, {"", 25, end}}},
        {"Esc at the prompt",
         2,
         "README.TXT",
         Readme(),
         {{"", 25, more},
          {"Esc", 25, std::string(" ESC pressed, viewing aborted - ") + kReturn},
          {"", 24, ReadmeLine(23)}}},
    };
    const std::string usersOwn = "the user's own README.TXT, not the member\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(log.c_str());
        WriteFile(dest + "/README.TXT", usersOwn);
        const std::set<std::string> destBefore = Entries(dest);
        Term t(Opts("ONE"));
        Started(t, "DATA.BIN");
        for (int i = 1; i < c.line; ++i) t.SendKey("Down");
        ASSERT_TRUE(t.WaitForText(8, std::to_string(c.line))) << t.Dump();
        Snapshot before = Take(t);
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForText(11, kQuestionPk)) << t.Dump();
        t.SendKey("s");
        ASSERT_TRUE(t.WaitForText(1, " Press ESC to abort")) << t.Dump();

        // The title names the file really shown: in a private directory, not the destination.
        const std::string title = t.RowText(1);
        const std::string viewDir = root + "/tmp/zelkovan-view-";
        ASSERT_EQ(title.substr(1, viewDir.size()), viewDir) << title;
        const std::string viewed = title.substr(1, title.find(' ', 1) - 1);
        EXPECT_EQ(viewed.substr(viewed.rfind('/') + 1), c.member);
        EXPECT_EQ(ReadFile(viewed), c.content);
        EXPECT_TRUE(Exists(viewed));
        EXPECT_EQ(t.Attr(1, 1), kHeading);
        EXPECT_EQ(t.Attr(1, 70), kHeading);
        EXPECT_EQ(t.Attr(25, 80), kPrompt);
        EXPECT_FALSE(t.CursorVisible());

        for (const ViewStep& s : c.steps) {
            if (!s.key.empty()) t.SendKey(s.key);
            ASSERT_TRUE(t.WaitFor([&] { return t.RowText(s.row).rfind(s.text, 0) == 0; }))
                << "after key " << s.key << ", row " << s.row << " should start with \"" << s.text
                << "\"\n"
                << t.Dump();
        }
        t.SendKey("q");
        ASSERT_TRUE(t.WaitFor([&] { return SameScreen(before, Take(t)); })) << t.Dump(true);
        EXPECT_FALSE(Exists(viewed));
        EXPECT_TRUE(Entries(root + "/tmp").empty());
        EXPECT_EQ(Entries(dest), destBefore);
        EXPECT_EQ(ReadFile(dest + "/README.TXT"), usersOwn);
        ASSERT_EQ(Runs().size(), 1u);
        EXPECT_EQ(Runs()[0].substr(0, Run({"--", "one.arc", c.member}).size()),
                  Run({"--", "one.arc", c.member}));
        // Viewing is no extraction to files: leaving asks nothing.
        t.SendKey("Alt-X");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
}

// A signal that ends the shell while a member is being viewed takes the private directory and
// the member in it along.
TEST_F(ExtractE2E, ASignalWhileViewingLeavesNothingInTheTemporaryDirectory) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) {
        SCOPED_TRACE(sig);
        Term t(Opts("ONE"));
        Started(t, "DATA.BIN");
        t.SendKey("Down");
        ASSERT_TRUE(t.WaitForText(8, "2")) << t.Dump();
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForText(11, kQuestionPk)) << t.Dump();
        t.SendKey("s");
        ASSERT_TRUE(t.WaitForText(25, " -More- ")) << t.Dump();
        ASSERT_FALSE(Entries(root + "/tmp").empty());  // the member is there while it is shown
        kill(t.Pid(), sig);
        EXPECT_EQ(t.WaitExit(), 128 + sig);
        const std::set<std::string> left = Entries(root + "/tmp");
        EXPECT_TRUE(left.empty()) << *left.begin();
    }
}

// A signal while the processor is still writing the member to be viewed: the private
// directory goes all the same, whether the member is in it yet or not (the processor, its
// terminal gone, ends too).
TEST_F(ExtractE2E, ASignalWhileTheMemberIsBeingWrittenLeavesNothing) {
    std::string big;
    for (int i = 0; big.size() < (24u << 20); ++i)
        big += "line " + std::to_string(i) + " of a big member\r\n";
    WriteFile(root + "/BIG.ARC", zk::test::ArcStored("BIG.TXT", big) + zk::test::ArcEnd());
    for (int delayMs : {0, 10, 30, 60}) {
        SCOPED_TRACE(delayMs);
        Term t(Opts("BIG"));
        Started(t, "BIG.TXT");
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForText(11, kQuestionPk)) << t.Dump();
        t.SendKey("s");
        ASSERT_TRUE(t.WaitFor([&] { return !Entries(root + "/tmp").empty(); }, 10000)) << t.Dump();
        usleep(static_cast<useconds_t>(delayMs) * 1000);
        kill(t.Pid(), SIGTERM);
        EXPECT_EQ(t.WaitExit(), 128 + SIGTERM);
        // The processor may take a moment to see its terminal go.
        // One listing is both checked and shown: listed again, the folder could be empty.
        std::set<std::string> left = Entries(root + "/tmp");
        for (int i = 0; i < 500 && !left.empty(); ++i) {
            usleep(10000);
            left = Entries(root + "/tmp");
        }
        EXPECT_TRUE(left.empty()) << *left.begin();
        RemoveTree(root + "/tmp");
        mkdir((root + "/tmp").c_str(), 0700);
    }
}

// A member name that holds a control sequence reaches the screen as glyphs: what the
// processor says about it neither clears the console nor loses the lines before it.
TEST_F(ExtractE2E, AMemberNameCannotDriveTheConsole) {
    WriteFile(root + "/HOST.ARC", zk::test::ArcStored("GOOD.TXT", "good") +
                                      zk::test::ArcStored("\x1b[2JA.TXT", "a") +
                                      zk::test::ArcEnd());
    Term t(Opts("HOST"));
    Started(t, "GOOD.TXT");
    t.SendKey("Alt-T");
    ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(10, 70, 9) == "        2"; })) << t.Dump();
    t.SendKey("Alt-E");
    ASSERT_TRUE(t.WaitForScreenContains(kReturn)) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("Extracted GOOD.TXT")) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("\u2190[2JA.TXT: not a plain file name; skipped")) << t.Dump();
    EXPECT_EQ(ReadFile(dest + "/GOOD.TXT"), "good");
    ASSERT_NO_FATAL_FAILURE(BackToCatalog(t));
}

TEST_F(ExtractE2E, TaggedMembersRunInBatchesThatFitTheCommandLine) {
    ASSERT_EQ(dest.size(), 12u);  // with the archive name T: room 99, batches of 7
    auto names = [](int from, int to) {
        std::vector<std::string> n;
        for (int i = from; i <= to; ++i) n.push_back(MemberName(i));
        return n;
    };
    auto with = [&](std::vector<std::string> members) {
        std::vector<std::string> args{"--", "t.arc"};
        args.insert(args.end(), members.begin(), members.end());
        args.push_back(dest);
        return Run(args);
    };
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        std::string tagged;  // the Tagged Files field once the keys have acted
        std::vector<std::string> runs;
        int written;  // members M01 to this one are in the destination, no others
        bool noneSelected;
    } cases[] = {
        {"16 of 17 tagged",
         {"Alt-T", "u"},
         "16",
         {with(names(1, 7)), with(names(8, 14)), with(names(15, 16))},
         16,
         false},
        {"every member tagged", {"Alt-T"}, "17", {Run({"--", "t.arc", dest})}, 17, false},
        {"nothing tagged", {}, "0", {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(log.c_str());
        for (const std::string& n : Entries(dest)) unlink((dest + "/" + n).c_str());
        Term t(Opts("T"));
        Started(t, "M01.TXT");
        for (const std::string& k : c.keys) t.SendKey(k);
        ASSERT_TRUE(t.WaitFor([&] {
            const std::string f = t.TextAt(10, 70, 9);
            return f == std::string(9 - c.tagged.size(), ' ') + c.tagged;
        })) << t.Dump();
        Snapshot before = Take(t);

        t.SendKey("Alt-E");
        ASSERT_TRUE(t.WaitForScreenContains(kReturn, 15000)) << t.Dump();
        EXPECT_EQ(t.RowText(1).rfind("No files selected.", 0) == 0, c.noneSelected) << t.Dump();
        EXPECT_EQ(Runs(), c.runs);
        std::set<std::string> expected;
        for (int i = 1; i <= c.written; ++i) {
            expected.insert(MemberName(i));
            EXPECT_EQ(ReadFile(dest + "/" + MemberName(i)), MemberText(i)) << MemberName(i);
        }
        EXPECT_EQ(Entries(dest), expected);

        t.SendKey("Enter");
        ASSERT_TRUE(t.WaitFor([&] { return SameScreen(before, Take(t)); })) << t.Dump(true);
        t.SendKey("Alt-X");
        if (c.written > 0) {
            ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
            t.SendKey("n");
        }
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
}

TEST_F(ExtractE2E, ATaggedNameThatIsNotAPlainFileNameIsLeftOut) {
    Term t(Opts("WILD"));
    Started(t, "A*B.TXT");
    t.SendKey("t");  // tags A*B.TXT, the bar moves on to GOOD.TXT
    ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(10, 70, 9) == "        1"; })) << t.Dump();
    t.SendKey("Alt-E");
    ASSERT_TRUE(t.WaitForScreenContains(kReturn)) << t.Dump();
    EXPECT_EQ(t.RowText(1).rfind("Not a plain file name, not extracted: A*B.TXT", 0), 0u)
        << t.Dump();
    EXPECT_TRUE(Runs().empty());
    EXPECT_TRUE(Entries(dest).empty());
    ASSERT_NO_FATAL_FAILURE(BackToCatalog(t));
    t.SendKey("Alt-X");  // nothing was run, so nothing to stay for
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// A CP/M name with '/' (A/B.TXT) is shown as stored and handed to the processor by the name
// it is written under, A_B.TXT: to a file, to the screen (viewed under that name) and tagged.
TEST_F(ExtractE2E, ACpmNameWithASlashGoesByItsHostName) {
    {
        Term t(Opts("BAD"));
        Started(t, "A/B.TXT");
        ASSERT_NO_FATAL_FAILURE(Extract(t, "f"));
        EXPECT_TRUE(t.ScreenContains("Extracted A/B.TXT as A_B.TXT")) << t.Dump();
        EXPECT_EQ(ReadFile(dest + "/A_B.TXT"), "evil\r\n");
        EXPECT_EQ(Runs(), std::vector<std::string>{Run({"--", "bad.arc", "A_B.TXT", dest})});
        ASSERT_NO_FATAL_FAILURE(BackToCatalog(t));
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForText(11, kQuestionPk)) << t.Dump();
        t.SendKey("s");
        ASSERT_TRUE(t.WaitForText(1, " Press ESC to abort")) << t.Dump();
        const std::string title = t.RowText(1);
        const std::string viewed = title.substr(1, title.find(' ', 1) - 1);
        EXPECT_EQ(viewed.substr(viewed.rfind('/') + 1), "A_B.TXT") << title;
        EXPECT_TRUE(t.ScreenContains("evil")) << t.Dump();
        ASSERT_NO_FATAL_FAILURE(BackToCatalog(t, "Esc"));
        ASSERT_NO_FATAL_FAILURE(LeaveWithoutStaying(t));
    }
    RemoveTree(dest + "/A_B.TXT");
    unlink(log.c_str());
    Term t(Opts("BAD"));
    Started(t, "A/B.TXT");
    t.SendKey("t");
    ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(10, 70, 9) == "        1"; })) << t.Dump();
    t.SendKey("Alt-E");
    ASSERT_TRUE(t.WaitForScreenContains(kReturn)) << t.Dump();
    EXPECT_EQ(ReadFile(dest + "/A_B.TXT"), "evil\r\n");
    EXPECT_FALSE(Exists(dest + "/GOOD.TXT"));
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_NE(Runs()[0].find("|A_B.TXT|"), std::string::npos) << Runs()[0];
    ASSERT_NO_FATAL_FAILURE(BackToCatalog(t));
    ASSERT_NO_FATAL_FAILURE(LeaveWithoutStaying(t));
}

TEST_F(ExtractE2E, PrinterRunPrintsTheMemberAndAnUnreadyPrinterCanBeGivenUp) {
    // Ready: LPT1 is a file that can be written.
    {
        Term t(Opts("ONE"));
        Started(t, "DATA.BIN");
        t.SendKey("Down");
        ASSERT_TRUE(t.WaitForText(8, "2")) << t.Dump();
        Snapshot before = Take(t);
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForText(11, kQuestionPk)) << t.Dump();
        t.SendKey("p");
        ASSERT_TRUE(t.WaitForText(11, "Ready your printer, and press any key")) << t.Dump();
        t.SendKey("Enter");
        ASSERT_TRUE(t.WaitForScreenContains(kReturn)) << t.Dump();
        EXPECT_EQ(Runs(),
                  std::vector<std::string>{Run({"-p", "--", "one.arc", "README.TXT", dest})});
        EXPECT_NE(ReadFile(root + "/lpt1.out").find(Readme()), std::string::npos)
            << ReadFile(root + "/lpt1.out");
        EXPECT_FALSE(Exists(dest + "/README.TXT"));
        t.SendKey("Enter");
        ASSERT_TRUE(t.WaitFor([&] { return SameScreen(before, Take(t)); })) << t.Dump(true);
        t.SendKey("Alt-X");  // printing is no extraction to files
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
    // Not ready: LPT1 names a file in a directory that does not exist.
    unlink(log.c_str());
    {
        const std::string missing = root + "/no-such-dir/lpt1.out";
        Term t(Opts("ONE", missing));
        Started(t, "DATA.BIN");
        Snapshot before = Take(t);
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForText(11, kQuestionPk)) << t.Dump();
        t.SendKey("P");
        ASSERT_TRUE(t.WaitForText(11, "Ready your printer, and press any key")) << t.Dump();
        t.SendKey("Enter");
        ASSERT_TRUE(t.WaitForText(11, "Bring Printer On-line")) << t.Dump();
        EXPECT_TRUE(t.WaitForText(12, "and press any key, or ESC")) << t.Dump();
        EXPECT_TRUE(t.Blink(11, 29));
        EXPECT_FALSE(t.Blink(10, 17));
        EXPECT_EQ(t.Attr(10, 17), kPrompt);
        t.SendKey("x");  // tests again: still not ready, the box stays
        t.SendKey("Esc");
        ASSERT_TRUE(t.WaitFor([&] { return SameScreen(before, Take(t)); })) << t.Dump(true);
        EXPECT_TRUE(Runs().empty());
        EXPECT_FALSE(Exists(root + "/no-such-dir"));
        t.SendKey("Alt-X");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
}

TEST_F(ExtractE2E, QuestionsThatEndWithoutARun) {
    struct Case {
        const char* what;
        bool arce;
        std::string archive, first;
        std::string question;
        std::vector<std::string> keys;  // sent after the question shows; the last one ends it
        std::string toPrinter = "";     // the key that leads from the first question to it
    } cases[] = {
        // Left and Home are 0 and 75 ("K"), 0 and 71 ("G"): nothing the question takes.
        {"Esc at the question",
         false,
         "ONE",
         "DATA.BIN",
         kQuestionPk,
         {"Left", "Home", "a", "Esc"}},
        {"no printer with ARCE", true, "ONE", "DATA.BIN", kQuestionArce, {"p", "P", "Down", "Esc"}},
        {"Esc at the printer question",
         false,
         "ONE",
         "DATA.BIN",
         "Ready your printer",
         {"Esc"},
         "p"},
        // An extended key is read whole: Down (0 and 80, the code of P) and Del (0 and 83, S)
        // answer nothing.
        {"Down and Del are no answers",
         false,
         "ONE",
         "DATA.BIN",
         kQuestionPk,
         {"Down", "Del", "Esc"}},
        {"a name that is not a plain file name",
         false,
         "WILD",
         "A*B.TXT",
         "Member name is not a plain file name: nothing is run. Press any key",
         {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(log.c_str());
        Config(c.arce);
        Term t(Opts(c.archive));
        Started(t, c.first);
        Snapshot before = Take(t);
        const std::string panel = t.TextAt(11, 77, 4);
        t.SendKey("e");
        if (!c.toPrinter.empty()) {
            ASSERT_TRUE(t.WaitForText(11, kQuestionPk)) << t.Dump();
            t.SendKey(c.toPrinter);
        }
        ASSERT_TRUE(t.WaitForText(11, c.question)) << t.Dump();
        // The text stays inside the box: its right edge and the status panel beside it.
        EXPECT_EQ(t.TextAt(11, 76, 1), "│") << t.Dump();
        EXPECT_EQ(t.TextAt(11, 77, 4), panel) << t.Dump();
        for (size_t i = 0; i + 1 < c.keys.size(); ++i) {
            t.SendKey(c.keys[i]);
            ASSERT_TRUE(t.WaitForText(11, c.question)) << t.Dump();
        }
        t.SendKey(c.keys.back());
        ASSERT_TRUE(t.WaitFor([&] { return SameScreen(before, Take(t)); })) << t.Dump(true);
        EXPECT_TRUE(Runs().empty());
        EXPECT_TRUE(Entries(dest).empty());
        t.SendKey("Alt-X");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
}

}  // namespace
