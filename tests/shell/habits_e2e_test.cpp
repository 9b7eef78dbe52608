// The keys terminal users bring from other full-screen programs: F10 leaves, F1 and `?` show
// every key, Ctrl-Z suspends, and xterm's eight-bit Alt acts as Alt.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "browser/keymap.h"
#include "harness.h"
#include "shell_fixture.h"
#include "support.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;

namespace {

class Habits : public zk::test::ShellTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        zk::test::WriteFile(dir / "A.ARC", zk::test::ArcBytes(zk::test::NumberedMembers(30)));
        fs::create_directories(dir / "OUT");
    }
    bool Kitty() const { return GetParam(); }
    Options Opts(std::vector<std::string> args = {"A"}) const {
        Options o = Run(std::move(args));
        o.kitty = Kitty();
        return o;
    }
    // Extracts the member under the bar into OUT, so that leaving asks the exit question.
    void ExtractToOut(Term& t) {
        t.SendKey("Alt-D");
        ASSERT_TRUE(t.WaitForScreenContains("Enter destination")) << t.Dump();
        t.SendText((dir / "OUT").string());
        t.SendKey("Enter");
        ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("Enter destination"); })) << t.Dump();
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForScreenContains("(S,P,F,ESC)")) << t.Dump();
        t.SendKey("f");
        ASSERT_TRUE(t.WaitForScreenContains("Press any key")) << t.Dump();
        t.SendKey("x");
        ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
    }
};

// F10 leaves as Alt-X does: at once, or through the exit question when files went elsewhere;
// also while the Esc prefix waits.
TEST_P(Habits, F10LeavesAsAltXDoes) {
    {
        Term t(Opts());
        ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
        t.SendKey("F10");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
        EXPECT_FALSE(t.AltScreen());
    }
    {
        Term t(Opts());
        ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
        t.SendKey("Esc");
        ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(22, 2, 13) == "ALT Commands:"; })) << t.Dump();
        t.SendKey("F10");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
    {
        Term t(Opts());
        ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
        ExtractToOut(t);
        if (HasFatalFailure()) return;
        t.SendKey("F10");
        ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
        t.SendKey("n");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
    {
        // The archive list: F10 leaves as Esc does; "D" and ";", whose codes F10 and F1 have,
        // are no keys there.
        Term t(Opts({}));
        ASSERT_TRUE(t.WaitForText(24, "Return to DOS")) << t.Dump();
        t.SendText("D;");
        t.PumpFor(150);
        EXPECT_FALSE(t.OutputEnded());
        EXPECT_FALSE(t.ScreenContains("Zelkovan 2.43 - keys")) << t.Dump();
        t.SendKey("F10");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("ABORT: No Files selected...")) << t.Dump();
    }
}

INSTANTIATE_TEST_SUITE_P(LegacyAndKitty, Habits, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Kitty" : "Legacy";
                         });

}  // namespace

namespace {

using zk::test::Differences;
using zk::test::Shot;
using zk::test::Take;

bool HelpUp(Term& t) { return t.WaitForScreenContains("Zelkovan 2.43 - keys"); }

// Every line of a key table is on the help screen: its keys and the first word of its text.
void ExpectEveryKeyNamed(const Term& t, std::span<const zk::KeyBinding> table) {
    for (const zk::KeyHelpLine& line : zk::KeyHelpLines(table, true)) {
        const std::string first = line.text.substr(0, line.text.find(' '));
        EXPECT_TRUE(t.ScreenContains(line.keys + "  " + first)) << line.keys << "\n" << t.Dump();
    }
}

// The program's help: the command loop's keys, the mouse, the list's and the viewer's keys.
void ExpectEveryCommandNamed(const Term& t) {
    ExpectEveryKeyNamed(t, zk::CommandKeys());
    ExpectEveryKeyNamed(t, zk::ViewerKeys());
    for (const char* text : {"Mouse", "Double click", "Right click", "Wheel", "Click",
                             "Archive list", "Enter, double click", "/  find an archive",
                             "Esc, F10, Ctrl-C  leave", "Viewer", "man zelkovan"})
        EXPECT_TRUE(t.ScreenContains(text)) << text;
}

// F1 and `?` show the help screen over the main screen, in the box's colours; any key, an
// extended one or a click closes it, and the screen is back cell for cell. While the Esc
// prefix waits, F1 ends it and shows the help.
TEST_P(Habits, F1ShowsEveryKeyAndAnyKeyBringsTheScreenBack) {
    Term t(Opts());
    ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
    t.SendKey("Down");
    ASSERT_TRUE(t.WaitForText(8, "2")) << t.Dump();
    t.PumpFor(100);
    const Shot before = Take(t);
    struct Case {
        const char* open;
        const char* close;  // a key, or "click"
    } cases[] = {{"F1", "x"}, {"?", "Down"}, {"F1", "click"}, {"?", "Enter"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.open) + " then " + c.close);
        t.SendKey(c.open);
        ASSERT_TRUE(HelpUp(t)) << t.Dump();
        ExpectEveryCommandNamed(t);
        EXPECT_EQ(t.Attr(1, 1), zk::test::kBox);
        EXPECT_EQ(t.Attr(3, 2), zk::test::kLabel) << t.Dump(true);  // "Up, Down, ..."
        EXPECT_EQ(t.Attr(3, 36), zk::test::kNormal) << t.Dump(true);
        EXPECT_EQ(t.Attr(2, 2), zk::test::kHeading) << t.Dump(true);
        t.Wheel(10, 10, true);  // the wheel does not close it
        t.PumpFor(100);
        ASSERT_TRUE(t.ScreenContains("Zelkovan 2.43 - keys")) << t.Dump();
        if (std::string(c.close) == "click")
            t.Click(12, 40);
        else
            t.SendKey(c.close);
        ASSERT_TRUE(t.WaitFor([&] { return Take(t) == before; }))
            << Differences(Take(t), before, before.rows) << t.Dump(true);
    }
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitForText(22, "ALT Commands:")) << t.Dump();
    t.SendKey("F1");
    ASSERT_TRUE(HelpUp(t)) << t.Dump();
    t.SendKey("x");  // the prefix has ended: x is no Alt-X, and the command panel is back
    ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(22, 2, 9) == "Commands:"; })) << t.Dump();
    t.PumpFor(100);
    EXPECT_FALSE(t.OutputEnded());
    EXPECT_EQ(t.TextAt(8, 78, 1), "2");
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// The help screen fits 80 x 24, in the archive list as on the main screen; in the viewer F1
// shows the viewer's keys.
TEST_P(Habits, F1InTheArchiveListAndTheViewer) {
    {
        Options o = Opts({});
        o.rows = 24;
        Term t(o);
        ASSERT_TRUE(t.WaitForText(24, "Return to DOS")) << t.Dump();
        t.PumpFor(100);
        const Shot before = Take(t);
        t.SendKey("F1");
        ASSERT_TRUE(HelpUp(t)) << t.Dump();
        ExpectEveryCommandNamed(t);
        EXPECT_TRUE(t.ScreenContains("Any key or click closes this.")) << t.Dump();
        t.SendKey("Up");
        ASSERT_TRUE(t.WaitFor([&] { return Take(t) == before; })) << t.Dump(true);
        t.SendKey("?");
        ASSERT_TRUE(HelpUp(t)) << t.Dump();
        t.SendKey("Esc");  // closes the help; a second Esc leaves the list
        ASSERT_TRUE(t.WaitFor([&] { return Take(t) == before; })) << t.Dump(true);
        t.SendKey("Esc");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
    {
        zk::test::WriteFile(dir / "pkxarc",
                            "#!/bin/sh\n"
                            "for a; do d=$a; done\n"
                            "i=0; while [ $i -lt 60 ]; do i=$((i+1)); echo \"text $i\"; done"
                            " > \"$d/F0001.TXT\"\n");
        fs::permissions(dir / "pkxarc", fs::perms::owner_all);
        Term t(Opts());
        ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForScreenContains("(S,P,F,ESC)")) << t.Dump();
        t.SendKey("s");
        ASSERT_TRUE(t.WaitForScreenContains("-More-")) << t.Dump();
        t.PumpFor(100);
        const Shot before = Take(t);
        t.SendKey("F1");
        ASSERT_TRUE(HelpUp(t)) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("Viewer")) << t.Dump();
        ExpectEveryKeyNamed(t, zk::ViewerKeys());
        EXPECT_FALSE(t.ScreenContains("Alt-T")) << t.Dump();
        t.SendKey("Esc");  // closes the help only
        ASSERT_TRUE(t.WaitFor([&] { return Take(t) == before; })) << t.Dump(true);
        t.SendKey("Esc");
        ASSERT_TRUE(t.WaitForScreenContains("ESC pressed")) << t.Dump();
        t.SendKey("x");
        ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
        t.SendKey("Alt-X");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
}

// xterm's eight-bit Alt (and tmux or screen in it): in the command loop "ô" is Alt-T and "ø"
// Alt-X, as UTF-8 and as the bytes of a Latin-1 terminal; in line input "ô" is the letter.
TEST_P(Habits, EightBitAltActsAsAltInTheCommandLoop) {
    struct Case {
        const char* what;
        bool utf8;
    } cases[] = {{"UTF-8", true}, {"Latin-1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.utf8 && Kitty()) continue;  // the kitty protocol is UTF-8 only
        // As typed: a character through the terminal's keyboard encoding, or a Latin-1 byte.
        auto type = [&](Term& t, const char* utf8, const char* latin1) {
            if (c.utf8)
                t.SendText(utf8);
            else
                t.SendBytes(latin1);
        };
        Options o = Opts();
        o.utf8 = c.utf8;
        if (!c.utf8) o.env["LANG"] = "de_DE.ISO-8859-1";
        Term t(o);
        ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
        type(t, "ô", "\xf4");
        ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(10, 76, 3) == " 30"; })) << t.Dump();
        t.SendKey("Alt-D");
        ASSERT_TRUE(t.WaitForScreenContains("Enter destination")) << t.Dump();
        type(t, "ô", "\xf4");
        ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(12, 5, 1) == "ô"; })) << t.Dump();
        t.SendKey("Backspace");
        t.SendKey("Enter");
        ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("Enter destination"); })) << t.Dump();
        type(t, "ø", "\xf8");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
}

}  // namespace
