// The shell on a terminal of 24 rows, the size most terminals open at: it shows rows 1 to 24
// of its 80 x 25 screen, everything that must be seen stays within them, a change between 24
// and 25 rows redraws at once, and the window is never asked to change its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "shell_fixture.h"
#include "support.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;

namespace {

// The resize request an xterm-like terminal would obey (CSI 8 ; rows ; cols t).
constexpr char kResizeRequest[] = "\x1b[8;";

class Rows : public zk::test::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        zk::test::WriteFile(dir / "A.ARC", zk::test::ArcBytes(zk::test::NumberedMembers(30)));
        zk::test::WriteFile(dir / "B.ARC", zk::test::ArcBytes(zk::test::NumberedMembers(2)));
    }
    Options At(int rows, std::vector<std::string> args) const {
        Options o = Run(std::move(args));
        o.rows = rows;
        return o;
    }
    // Stands in for the processor: says the size of its terminal and LINES, prints `fill`
    // lines, then waits for a line and says its size again.
    void SizeReportingProcessor(int fill) {
        zk::test::WriteFile(dir / "pkxarc",
                            "#!/bin/sh\n"
                            "printf 'SIZE %s LINES %s\\n' \"$(stty size)\" \"$LINES\"\n"
                            "i=0; while [ $i -lt " +
                                std::to_string(fill) +
                                " ]; do i=$((i+1)); echo \"fill $i\"; done\n"
                                "read answer\n"
                                "printf 'NOW %s\\n' \"$(stty size)\"\n");
        fs::permissions(dir / "pkxarc", fs::perms::owner_all);
    }
};

using zk::test::Differences;
using zk::test::Shot;
using zk::test::Take;

bool PickerUp(Term& t) { return t.WaitForText(24, "Return to DOS"); }

// The main screen and the archive list at 80 x 24 are the first 24 rows of what 80 x 25
// shows, cell for cell and colour for colour; at 80 x 25 the frame's bottom edge is row 25.
TEST_F(Rows, At24RowsTheScreenIsRowsOneTo24OfThe25RowScreen) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool (*up)(Term&);
        const char* leave;
    } cases[] = {{"main screen", {"A"}, zk::test::MainScreenUp, "Alt-X"},
                 {"archive list", {}, PickerUp, "Esc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Term full(At(25, c.args));
        Term short24(At(24, c.args));
        ASSERT_TRUE(c.up(full)) << full.Dump();
        ASSERT_TRUE(c.up(short24)) << short24.Dump();
        for (Term* t : {&full, &short24}) t->PumpFor(100);
        EXPECT_EQ(Differences(Take(full), Take(short24), 24, /*withoutFree=*/true), "")
            << full.Dump(true) << short24.Dump(true);
        EXPECT_EQ(full.CellChar(25, 1), U'╚') << full.Dump();
        EXPECT_EQ(full.CellChar(25, 80), U'╝') << full.Dump();
        for (Term* t : {&full, &short24}) {
            t->SendKey(c.leave);
            EXPECT_NE(t->WaitExit(), -1) << t->Dump();
            EXPECT_EQ(t->Output().find(kResizeRequest), std::string::npos);
        }
    }
}

// Below 24 rows the notice names the size needed; no resize request is ever written; once
// the terminal has 24 rows the screen is drawn.
TEST_F(Rows, Below24RowsTheNoticeAsksFor80x24AndNoResizeIsRequested) {
    Term t(At(22, {"A"}));
    ASSERT_TRUE(
        t.WaitForScreenContains("Zelkovan needs a terminal of 80 x 24; this one is 80 x 22"))
        << t.Dump();
    t.Resize(23, 80);
    ASSERT_TRUE(t.WaitForScreenContains("this one is 80 x 23")) << t.Dump();
    t.Resize(24, 80);
    ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("needs a terminal")) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_EQ(t.Output().find(kResizeRequest), std::string::npos);
}

// Under the notice the ways out it names leave at once, as they are typed in a default
// xterm too (Alt-X as "ø" there, also through tmux, whose status line leaves 23 rows), and
// F10 as well; other keys, "ô" (Alt-T) among them, do nothing.
TEST_F(Rows, UnderTheNoticeEveryWayOutLeaves) {
    const struct {
        const char* key;
        bool typed;  // a character as typed, not a key's name
    } ways[] = {{"Alt-X", false}, {"F10", false}, {"Ctrl-C", false}, {"ø", true}, {"Ø", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.key);
        Term t(At(23, {"A"}));
        ASSERT_TRUE(t.WaitForScreenContains("this one is 80 x 23")) << t.Dump();
        t.SendText("ô");
        t.SendKey("t");
        t.PumpFor(100);
        EXPECT_FALSE(t.OutputEnded());
        if (way.typed)
            t.SendText(way.key);
        else
            t.SendKey(way.key);
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
        EXPECT_FALSE(t.AltScreen());
    }
}

// Going from 25 rows to 24 and back, the screen is drawn again for the new height at once,
// with no key pressed: in the command loop and under a message box that waits for a key.
TEST_F(Rows, AChangeBetween24And25RowsRedrawsAtOnce) {
    Term t(At(25, {"A"}));
    ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
    t.PumpFor(100);
    const Shot before = Take(t);
    for (int rows : {24, 25, 24, 25}) {
        SCOPED_TRACE(rows);
        t.Resize(rows, 80);
        ASSERT_TRUE(t.WaitFor([&] {
            return Differences(Take(t), before, rows, /*withoutFree=*/true).empty();
        })) << t.Dump(true);
    }
    t.SendKey("e");  // the extraction question waits for a key
    ASSERT_TRUE(t.WaitForScreenContains("(S,P,F,ESC)")) << t.Dump();
    t.Resize(24, 80);
    ASSERT_TRUE(t.WaitFor([&] {
        return t.ScreenContains("(S,P,F,ESC)") && t.TextAt(22, 2, 9) == "Commands:";
    })) << t.Dump();
    t.Resize(25, 80);
    ASSERT_TRUE(t.WaitFor([&] { return t.CellChar(25, 1) == U'╚'; })) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("(S,P,F,ESC)")) << t.Dump();
    t.SendKey("Esc");
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_EQ(t.Output().find(kResizeRequest), std::string::npos);
}

// The processor's terminal is 80 x 24 on a terminal of 24 rows (LINES says so too), its
// output and the prompt after it stay on rows 1 to 24, and a change of the height while it
// runs reaches its terminal.
TEST_F(Rows, TheProcessorsTerminalFollowsTheRowsInUse) {
    SizeReportingProcessor(3);
    Term t(At(24, {"A"}));
    ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForScreenContains("(S,P,F,ESC)")) << t.Dump();
    t.SendKey("f");
    ASSERT_TRUE(t.WaitForText(1, "SIZE 24 80 LINES 24")) << t.Dump();
    t.Resize(25, 80);
    t.PumpFor(100);
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForScreenContains("NOW 25 80")) << t.Dump();
    ASSERT_TRUE(t.WaitForScreenContains("Press any key to return")) << t.Dump();
    t.SendKey("x");
    ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// Shrinking to 24 rows while the processor's output fills the 25th row: the console's window
// ends at row 24 and what was written scrolls up, so the line being written and the prompt
// after the run are in sight.
TEST_F(Rows, ShrinkingWhileTheProcessorRunsKeepsItsOutputInSight) {
    SizeReportingProcessor(23);  // the size line and 23 more: the cursor is on row 25
    Term t(At(25, {"A"}));
    ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForScreenContains("(S,P,F,ESC)")) << t.Dump();
    t.SendKey("f");
    ASSERT_TRUE(t.WaitForText(24, "fill 23")) << t.Dump();
    EXPECT_TRUE(t.WaitForText(1, "SIZE 25 80 LINES 25")) << t.Dump();
    t.Resize(24, 80);
    ASSERT_TRUE(t.WaitForText(23, "fill 23")) << t.Dump();
    EXPECT_TRUE(t.WaitForText(1, "fill 1")) << t.Dump();
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForText(24, "Press any key to return")) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("NOW 24 80")) << t.Dump();
    t.SendKey("x");
    ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

}  // namespace
