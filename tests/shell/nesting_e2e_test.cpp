// Archives inside archives end to end, with the real processor: Enter opens one, a member is
// extracted from it, Backspace goes back with the bar and the tags as they were, archives
// that cannot be read leave the outer one open, and no private file outlives any way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "shell_fixture.h"
#include "support.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

std::string Stored(const std::string& name, const std::string& data) {
    return ArcMember({.name = name, .data = data});
}

// An archive holding the other archives of the tests.
std::string OuterArchive() {
    const std::string level2 = Stored("DEEP.TXT", "deep\r\n") + ArcEnd();
    const std::string inner = Stored("X.TXT", "x text\r\n") + Stored("Y.TXT", "y\r\n") +
                              Stored("LEVEL2.ARC", level2) + ArcEnd();
    return Stored("A.TXT", "a\r\n") + Stored("INNER.ARC", inner) +
           Stored("NOTARC.ARC", "just text, not an archive\r\n") +
           Stored("BROKEN.ARK", Stored("OK.TXT", "ok") + "damaged beyond") +
           Stored("ODD.PAK", ArcMember({.name = "Q.TXT", .data = "q", .method = 40}) + ArcEnd()) +
           Stored("B.TXT", "b\r\n") + Stored("C.TXT", "c") + Stored("D.TXT", "d") +
           Stored("E.TXT", "e") + Stored("F.TXT", "f") + ArcEnd();  // 10 members
}

constexpr int kDeepest = 9;

// L1.ARC holds L2.ARC, ... which holds L<depth>.ARC, which holds END.TXT: the file L1.ARC.
std::string Chain(int depth) {
    std::string a = Stored("END.TXT", "the end\r\n") + ArcEnd();
    for (int k = depth; k >= 2; --k) a = Stored("L" + std::to_string(k) + ".ARC", a) + ArcEnd();
    return a;
}

std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
}

// Every cell but those of the Free field (row 15), whose figure files written change.
std::vector<std::string> Cells(const harness::Term& t) {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) {
        if (r == 15) continue;
        std::string attrs;
        for (int c = 1; c <= 80; ++c) attrs += static_cast<char>(t.Attr(r, c));
        rows.push_back(t.RowText(r) + attrs);
    }
    return rows;
}

// A status panel field's value (columns 71 to 78), without its leading blanks.
std::string Field(const harness::Term& t, int row) {
    const std::string s = t.TextAt(row, 71, 8);
    const size_t k = s.find_first_not_of(' ');
    return k == std::string::npos ? "" : s.substr(k);
}

class NestingE2E : public ShellTest {
  protected:
    fs::path tmp = dir / "tmp";
    fs::path dest = dir / "dest";
    void SetUp() override {
        ShellTest::SetUp();
        fs::create_directories(tmp);
        fs::create_directories(dest);
        char cnf[256];
        std::snprintf(cnf, sizeof cnf,
                      "%s\r\n2\r\n%s\r\n$%02X\r\n$%02X\r\n$%02X\r\n$%02X\r\n$%02X\r\n$%02X\r\n"
                      "$%02X\r\n$%02X\r\n",
                      ZK_BIN_DIR, dest.c_str(), kLabel, kList, kNormal, kBar, kHeading, kFrame,
                      kBox, kPrompt);
        WriteFile(dir / "ZLK.CNF", cnf);
        WriteFile(dir / "OUTER.ARC", OuterArchive());
        WriteFile(dir / "L1.ARC", Chain(kDeepest));
    }
    harness::Options Opts(const std::string& archive) const {
        harness::Options o = Run({archive});
        o.env["TMPDIR"] = tmp.string();
        return o;
    }
    // The archive open now is this one, its first member that, and the bar on line.
    static bool Showing(harness::Term& t, const std::string& archive, const std::string& first,
                        int line = 1) {
        return t.WaitFor([&] {
            return Field(t, 4) == archive && t.TextAt(2, 2, first.size()) == first &&
                   Field(t, 8) == std::to_string(line) && t.TextAt(22, 2, 9) == "Commands:";
        });
    }
    static void Down(harness::Term& t, int n) {
        for (int k = 0; k < n; ++k) t.SendKey("Down");
    }
};

TEST_F(NestingE2E, EnterOpensAnInnerArchiveAndBackspaceGoesBackAsItWas) {
    harness::Term t(Opts("OUTER"));
    ASSERT_TRUE(Showing(t, "OUTER", "A.TXT")) << t.Dump();
    t.SendKey("t");  // A.TXT tagged, the bar on INNER.ARC
    ASSERT_TRUE(Showing(t, "OUTER", "A.TXT", 2)) << t.Dump();
    const std::vector<std::string> outer = Cells(t);

    t.SendKey("Enter");
    ASSERT_TRUE(Showing(t, "INNER", "X.TXT")) << t.Dump();
    EXPECT_EQ(Field(t, 5), "3");   // Files
    EXPECT_EQ(Field(t, 10), "0");  // nothing tagged inside
    EXPECT_EQ(t.Attr(2, 2), kBar);
    EXPECT_EQ(Entries(tmp).size(), 1u);

    // A member of the inner archive to the destination.
    ASSERT_TRUE(ExtractToFile(t)) << t.Dump();
    EXPECT_EQ(ReadFile(dest / "X.TXT"), "x text\r\n");
    t.SendKey("x");
    ASSERT_TRUE(Showing(t, "INNER", "X.TXT")) << t.Dump();

    t.SendKey("Backspace");
    ASSERT_TRUE(t.WaitFor([&] { return Cells(t) == outer; })) << t.Dump(true);
    EXPECT_TRUE(Entries(tmp).empty());
    // Still at home in the outer archive: the tag counts, and Backspace there does nothing.
    t.SendKey("Backspace");
    t.SendKey("Down");
    ASSERT_TRUE(Showing(t, "OUTER", "A.TXT", 3)) << t.Dump();
    EXPECT_EQ(Field(t, 10), "1");

    // The member extracted inside makes the exit ask about the destination.
    t.SendKey("Alt-X");
    ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
    t.SendKey("n");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_TRUE(Entries(tmp).empty());
}

TEST_F(NestingE2E, TwoLevelsOpenAndCloseInTurn) {
    harness::Term t(Opts("OUTER"));
    ASSERT_TRUE(Showing(t, "OUTER", "A.TXT")) << t.Dump();
    Down(t, 1);
    t.SendKey("Enter");
    ASSERT_TRUE(Showing(t, "INNER", "X.TXT")) << t.Dump();
    t.SendKey("Home");  // the Location field written whole, as Home leaves it below
    ASSERT_TRUE(Showing(t, "INNER", "X.TXT")) << t.Dump();
    const std::vector<std::string> first = Cells(t);
    Down(t, 2);
    t.SendKey("Enter");
    ASSERT_TRUE(Showing(t, "LEVEL2", "DEEP.TXT")) << t.Dump();
    EXPECT_EQ(Entries(tmp).size(), 2u);
    t.SendKey("Backspace");
    ASSERT_TRUE(Showing(t, "INNER", "X.TXT", 3)) << t.Dump();
    EXPECT_EQ(Entries(tmp).size(), 1u);
    t.SendKey("Home");
    ASSERT_TRUE(t.WaitFor([&] { return Cells(t) == first; })) << t.Dump(true);
    t.SendKey("Backspace");
    ASSERT_TRUE(Showing(t, "OUTER", "A.TXT", 2)) << t.Dump();
    EXPECT_TRUE(Entries(tmp).empty());
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// Inside an inner archive the commands work as in any: a search, tagging all, Alt-E to the
// destination, printing its catalog, and Alt-D, whose destination holds after Backspace.
TEST_F(NestingE2E, TheCommandsWorkInsideAnInnerArchive) {
    harness::Options o = Opts("OUTER");
    const fs::path printer = dir / "printer.out";
    o.env["LPT1"] = printer.string();
    harness::Term t(o);
    ASSERT_TRUE(Showing(t, "OUTER", "A.TXT")) << t.Dump();
    Down(t, 1);
    t.SendKey("Enter");
    ASSERT_TRUE(Showing(t, "INNER", "X.TXT")) << t.Dump();

    t.SendKey("/");
    t.SendText("lev");
    t.SendKey("Enter");
    ASSERT_TRUE(Showing(t, "INNER", "X.TXT", 3)) << t.Dump();
    t.SendKey("Alt-T");
    ASSERT_TRUE(t.WaitFor([&] { return Field(t, 10) == "3"; })) << t.Dump();
    t.SendKey("Alt-E");
    ASSERT_TRUE(t.WaitForScreenContains("Press any key to return")) << t.Dump();
    t.SendKey("x");
    EXPECT_EQ(ReadFile(dest / "Y.TXT"), "y\r\n");
    EXPECT_EQ(ReadFile(dest / "LEVEL2.ARC").substr(0, 2), "\x1A\x02");

    t.SendKey("Alt-P");
    ASSERT_TRUE(t.WaitForText(11, "Select type of file titles")) << t.Dump();
    t.SendKey("a");
    ASSERT_TRUE(t.WaitForText(11, "Line up paper")) << t.Dump();
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitFor([&] {
        return ReadFile(printer).find("LEVEL2.ARC") != std::string::npos;
    })) << t.Dump();
    EXPECT_EQ(ReadFile(printer).find("A.TXT"), std::string::npos);  // not the outer catalog

    const fs::path other = dir / "other";
    fs::create_directories(other);
    t.SendKey("Alt-D");
    ASSERT_TRUE(t.WaitForScreenContains("Enter destination")) << t.Dump();
    t.SendText(other.string());
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("Enter destination"); })) << t.Dump();
    t.SendKey("Backspace");
    ASSERT_TRUE(Showing(t, "OUTER", "A.TXT", 2)) << t.Dump();
    // The destination is the one chosen inside.
    t.SendKey("Home");
    ASSERT_TRUE(ExtractToFile(t)) << t.Dump();
    EXPECT_EQ(ReadFile(other / "A.TXT"), "a\r\n");
    t.SendKey("x");
    ASSERT_TRUE(Showing(t, "OUTER", "A.TXT")) << t.Dump();
    t.SendKey("Alt-X");
    ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
    t.SendKey("n");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_TRUE(Entries(tmp).empty());
}

// A member named as an archive that is none, or one that the reader would stop at: the
// reason in the message box, and the outer archive as it was; any other member does nothing.
TEST_F(NestingE2E, WhatCannotBeOpenedIsSaidAndTheOuterArchiveStays) {
    struct Case {
        int line;
        std::string message;
    } cases[] = {
        {3, "NOTARC.ARC is not an archive, or is out of sync. Press any key"},
        {4, "BROKEN.ARK is not an archive, or is out of sync. Press any key"},
        {5, "I dont know how to handle file Q.TXT"},
    };
    harness::Term t(Opts("OUTER"));
    ASSERT_TRUE(Showing(t, "OUTER", "A.TXT")) << t.Dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        t.SendKey("Home");
        Down(t, c.line - 1);
        ASSERT_TRUE(Showing(t, "OUTER", "A.TXT", c.line)) << t.Dump();
        const std::vector<std::string> before = Cells(t);
        t.SendKey("Enter");
        ASSERT_TRUE(t.WaitForText(11, c.message)) << t.Dump();
        EXPECT_EQ(t.Attr(10, 4), kBox);
        t.SendKey("x");
        ASSERT_TRUE(t.WaitFor([&] { return Cells(t) == before; })) << t.Dump(true);
        EXPECT_TRUE(Entries(tmp).empty());
    }
    // Other members: Enter does nothing at all.
    for (int line : {1, 6}) {
        t.SendKey("Home");
        Down(t, line - 1);
        ASSERT_TRUE(Showing(t, "OUTER", "A.TXT", line)) << t.Dump();
        const std::vector<std::string> before = Cells(t);
        t.ClearOutput();
        t.SendKey("Enter");
        t.PumpFor(200);
        EXPECT_TRUE(t.Output().empty()) << line;
        EXPECT_EQ(Cells(t), before);
    }
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_TRUE(Entries(tmp).empty());
}

// Nine archives deep (eight inside the first), and a member of the innermost viewed: every
// way out leaves nothing in the temporary directory.
TEST_F(NestingE2E, EveryWayOutNineLevelsDownLeavesNoPrivateFile) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;  // sent at the innermost level
        int signal;                     // then sent, when not 0
        int status;                     // the exit status; -1: the program goes on
        bool viewing = false;           // a member is viewed first
        bool extracted = false;         // a member is extracted to the destination first,
                                        // and the exit's directory file cannot be written
    } cases[] = {
        {"Alt-X", {"Alt-X"}, 0, 0},
        {"Ctrl-C", {"Ctrl-C"}, 0, 0},
        {"SIGTERM", {}, SIGTERM, 128 + SIGTERM},
        {"SIGHUP", {}, SIGHUP, 128 + SIGHUP},
        {"SIGTERM while a member is viewed", {}, SIGTERM, 128 + SIGTERM, true},
        {"Alt-X after viewing", {"x", "Alt-X"}, 0, 0, true},
        {"L, then Esc in the archive list", {"l", "Esc"}, 0, 0},
        {"L, then another archive", {"l", "Enter"}, 0, -1},
        {"Backspace all the way", std::vector<std::string>(kDeepest - 1, "Backspace"), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Options o = Opts("L1");
        // A directory file below a file: writing it fails with "path not found".
        if (c.extracted) o.env["ZELKOVAN_CWD_FILE"] = (dir / "ZLK.CNF" / "cwd").string();
        harness::Term t(o);
        ASSERT_TRUE(Showing(t, "L1", "L2.ARC")) << t.Dump();
        for (int k = 2; k <= kDeepest; ++k) {
            t.SendKey("Enter");
            const std::string inner = "L" + std::to_string(k);
            ASSERT_TRUE(
                Showing(t, inner, k < kDeepest ? "L" + std::to_string(k + 1) + ".ARC" : "END.TXT"))
                << t.Dump();
        }
        EXPECT_EQ(Entries(tmp).size(), size_t{kDeepest - 1});
        if (c.viewing) {
            t.SendKey("e");
            ASSERT_TRUE(t.WaitForScreenContains("(S,P,F,ESC)")) << t.Dump();
            t.SendKey("s");
            ASSERT_TRUE(t.WaitForScreenContains("End of file")) << t.Dump();
            EXPECT_EQ(Entries(tmp).size(), size_t{kDeepest});
        }
        if (c.extracted) {
            ASSERT_TRUE(ExtractToFile(t)) << t.Dump();
            t.SendKey("x");
            ASSERT_TRUE(Showing(t, "L" + std::to_string(kDeepest), "END.TXT")) << t.Dump();
        }
        for (const std::string& k : c.keys) t.SendKey(k);
        if (c.signal != 0) kill(t.Pid(), c.signal);
        if (c.status >= 0) {
            EXPECT_EQ(t.WaitExit(), c.status) << t.Dump();
        } else {
            ASSERT_TRUE(Showing(t, "L1", "L2.ARC")) << t.Dump();
        }
        EXPECT_TRUE(Entries(tmp).empty()) << Entries(tmp).size() << " left";
    }
}

}  // namespace
}  // namespace zk::test
