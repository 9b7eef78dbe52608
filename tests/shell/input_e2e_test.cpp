// The ways in and out end to end, on a legacy terminal and under the kitty protocol: Esc as a
// sticky Alt prefix, Ctrl-C, the notice of a terminal too small, and the mouse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "shell_fixture.h"
#include "support.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;

namespace {

struct Scratch {
    zk::test::TempDir dir{"zk-input-"};
};

// An archive of stored members M0001.TXT, M0002.TXT, ... with the given contents.
void WriteArchive(const fs::path& file, const std::vector<std::string>& contents) {
    zk::test::WriteFile(file, zk::test::NumberedArchive(contents));
}

void WriteArchive(const fs::path& file, int members) {
    zk::test::WriteFile(file, zk::test::NumberedArchive(members, "x\r\n"));
}

// The built processor, extracting to OUT below the scratch folder (not the start directory,
// so that leaving asks the exit question once files were extracted).
struct Site : Scratch {
    fs::path out;
    explicit Site(int members) {
        WriteArchive(dir / "MANY.ARC", members);
        out = dir / "OUT";
        fs::create_directories(out);
        std::ofstream(dir / "ZLK.CNF") << ZK_BIN_DIR "\n2\n" << out.string() << "\n";
    }
    Options Opts(bool kitty = false) const {
        Options o;
        o.argv = {ZK_BIN_DIR "/zelkovan", "MANY"};
        o.cwd = dir.string();
        o.kitty = kitty;
        o.unset = {"COLORTERM", "NO_COLOR", "ZLK", "LPT1", "ZELKOVAN_CWD_FILE", "ZELKOVAN_MOUSE"};
        o.env["ZELKOVAN_CWD_FILE"] = (dir / "cwd.txt").string();
        return o;
    }
    bool LeftInDestination() const { return fs::exists(dir / "cwd.txt"); }
};

std::string Location(const Term& t) {
    std::string s = t.TextAt(8, 72, 7);
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first);
}
std::string Tagged(const Term& t) {
    std::string s = t.TextAt(10, 70, 9);
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first);
}
bool NormalPanel(const Term& t) { return t.TextAt(22, 2, 13) == "Commands:    "; }
bool AltPanel(const Term& t) { return t.TextAt(22, 2, 13) == "ALT Commands:"; }
bool AtLine(Term& t, int line) {
    return t.WaitFor([&] {
        return NormalPanel(t) && Location(t) == std::to_string(line) && !t.ScreenContains("ESC)");
    });
}
bool ScreenBlank(const Term& t) {
    for (int r = 1; r <= t.Rows(); ++r)
        if (t.RowText(r) != std::string(static_cast<size_t>(t.Cols()), ' ')) return false;
    return true;
}

// Extracts the member under the bar to a file, so that leaving asks the exit question.
void ExtractToFile(Term& t) {
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("f");
    ASSERT_TRUE(t.WaitForScreenContains("Press any key to return")) << t.Dump();
    t.SendKey("x");
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();
}

class Input : public ::testing::TestWithParam<bool> {};

// A lone Esc shows the ALT panel and keeps it; the next key acts as its Alt form, a second
// Esc ends the prefix, and a key with no Alt command does nothing.
TEST_P(Input, EscIsAStickyAltPrefix) {
    Site site(30);
    Term t(site.Opts(GetParam()));
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();

    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.PumpFor(300);  // far longer than the Esc wait: the panel stays
    EXPECT_TRUE(AltPanel(t)) << t.Dump();
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();
    t.SendKey("t");  // plain T again: one tag, bar down
    ASSERT_TRUE(t.WaitFor([&] { return Tagged(t) == "1" && Location(t) == "2"; })) << t.Dump();

    // Alt-Down has no command: nothing moves, and the prefix is spent.
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.SendKey("Down");
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.SendKey("q");  // Alt-Q: no command either
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();
    t.SendKey("Down");
    ASSERT_TRUE(AtLine(t, 3)) << t.Dump();
    EXPECT_EQ(Tagged(t), "1");

    // Esc, then T: tag all, bar to the end.
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.PumpFor(100);
    t.SendKey("T");
    ASSERT_TRUE(t.WaitFor([&] {
        return Tagged(t) == "30" && Location(t) == "30" && NormalPanel(t);
    })) << t.Dump();

    // Esc, a pause, then X leaves.
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.PumpFor(200);
    t.SendKey("x");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_TRUE(ScreenBlank(t)) << t.Dump();
}

// Ctrl-C at the command loop leaves; at a question it answers as Esc; in the destination's
// line it is Enter on an empty line; at the exit question it answers N.
TEST_P(Input, CtrlCLeavesOrAnswersAsEsc) {
    {
        Site site(5);
        Term t(site.Opts(GetParam()));
        ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
        t.SendKey("Ctrl-C");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
        EXPECT_TRUE(t.CursorVisible());
        EXPECT_TRUE(ScreenBlank(t)) << t.Dump();
    }
    Site site(5);
    Term t(site.Opts(GetParam()));
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("Ctrl-C");
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("(S,P,F,ESC)"); })) << t.Dump();
    EXPECT_TRUE(AtLine(t, 1)) << t.Dump();

    const std::string destShown = t.TextAt(14, 62, 17);
    t.SendKey("Alt-D");
    ASSERT_TRUE(t.WaitForText(11, "Enter destination")) << t.Dump();
    t.SendText("elsewhere");
    ASSERT_TRUE(t.WaitForText(12, "elsewhere")) << t.Dump();
    t.SendKey("Ctrl-C");
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("Enter destination"); })) << t.Dump();
    EXPECT_EQ(t.TextAt(14, 62, 17), destShown);
    EXPECT_FALSE(fs::exists(site.dir / "elsewhere"));
    EXPECT_FALSE(fs::exists(site.dir / "ELSEWHERE"));

    ExtractToFile(t);
    EXPECT_TRUE(fs::exists(site.out / "M0001.TXT"));
    t.SendKey("Ctrl-C");
    ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
    t.SendKey("Ctrl-C");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_FALSE(site.LeftInDestination());
}

INSTANTIATE_TEST_SUITE_P(LegacyAndKitty, Input, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Kitty" : "Legacy";
                         });

// ---------------------------------------------------------------------------------------

const std::string kNotice =
    "Zelkovan needs a terminal of 80 x 24; this one is 80 x 22. Please enlarge it, or press "
    "Alt-X or Ctrl-C to leave.";

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The notice's rows joined by blanks, as they read.
std::string NoticeText(const Term& t) {
    std::string all;
    for (int r = 1; r <= t.Rows(); ++r) {
        std::string row = Trimmed(t.RowText(r));
        if (row.empty()) continue;
        if (!all.empty()) all += ' ';
        all += row;
    }
    return all;
}

// While the notice shows no key is carried out; growing the terminal shows the screen as it
// was, and under the notice Alt-X leaves at once, answering the exit question N.
TEST(Input, TooSmallNoticeCarriesOutOnlyTheWaysOut) {
    Site site(30);
    Options o = site.Opts();
    o.rows = 22;
    Term t(o);
    ASSERT_TRUE(t.WaitFor([&] { return NoticeText(t) == kNotice; })) << t.Dump();
    for (const char* key : {"t", "Alt-T", "Down", "End", "Space", "e", "f", "Enter", "Esc", "l"})
        t.SendKey(key);
    t.PumpFor(200);
    EXPECT_EQ(NoticeText(t), kNotice) << t.Dump();
    t.Resize(25, 80);
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.PumpFor(200);
    EXPECT_TRUE(AtLine(t, 1)) << t.Dump();
    EXPECT_EQ(Tagged(t), "0");
    EXPECT_FALSE(t.ScreenContains("(S,P,F,ESC)")) << t.Dump();
    EXPECT_TRUE(fs::is_empty(site.out));

    ExtractToFile(t);  // the exit question would now be asked
    t.Resize(22, 80);
    ASSERT_TRUE(t.WaitFor([&] { return NoticeText(t) == kNotice; })) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_FALSE(site.LeftInDestination());
    EXPECT_TRUE(t.CursorVisible());
}

// On a narrow terminal the notice breaks at blanks; Ctrl-C leaves.
TEST(Input, TooSmallNoticeBreaksAtBlanks) {
    Site site(3);
    Options o = site.Opts(true);
    o.rows = 20;
    o.cols = 30;
    Term t(o);
    const std::string want =
        "Zelkovan needs a terminal of 80 x 24; this one is 30 x 20. Please enlarge it, or press "
        "Alt-X or Ctrl-C to leave.";
    ASSERT_TRUE(t.WaitFor([&] { return NoticeText(t) == want; })) << t.Dump();
    for (int r = 1; r <= t.Rows(); ++r) {
        std::string row = t.RowText(r);
        if (row != std::string(row.size(), ' ')) {
            EXPECT_NE(row[0], ' ') << r << ": the break took it";
        }
    }
    // A new size while still too small: the notice says so.
    t.Resize(22, 40);
    ASSERT_TRUE(t.WaitFor([&] {
        return NoticeText(t).find("this one is 40 x 22.") != std::string::npos;
    })) << t.Dump();
    t.SendKey("Ctrl-C");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// ---------------------------------------------------------------------------------------

// The mouse on the main screen: click, wheel, right click, double click, the help panels.
TEST(Mouse, MainScreen) {
    Site site(30);
    Term t(site.Opts());
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    EXPECT_EQ(t.MouseMode(), 1);

    t.Click(6, 20);  // the fifth line
    ASSERT_TRUE(AtLine(t, 5)) << t.Dump();
    EXPECT_EQ(t.TextAt(6, 2, 9), "M0005.TXT");
    EXPECT_EQ(t.Attr(6, 2), 0x70) << t.Dump(true);  // the bar
    t.Click(21, 20);                                // below the list
    t.Click(6, 65);                                 // the status panel
    t.Wheel(10, 10, true);
    ASSERT_TRUE(AtLine(t, 8)) << t.Dump();
    t.Wheel(10, 10, true, 5);  // fifteen lines on: the page scrolls as Down makes it
    ASSERT_TRUE(AtLine(t, 23)) << t.Dump();
    EXPECT_EQ(t.TextAt(20, 2, 9), "M0023.TXT") << t.Dump();
    t.Wheel(10, 10, false, 2);
    ASSERT_TRUE(AtLine(t, 17)) << t.Dump();
    EXPECT_EQ(t.TextAt(14, 2, 9), "M0017.TXT") << t.Dump();

    t.Click(2, 5);  // the top line of the page
    ASSERT_TRUE(AtLine(t, 5)) << t.Dump();
    t.Click(3, 5, 3);  // right click: Space on that line, then the bar goes down
    ASSERT_TRUE(t.WaitFor([&] { return Tagged(t) == "1" && Location(t) == "7"; })) << t.Dump();
    EXPECT_EQ(t.TextAt(3, 2, 9), "M0006.TXT");
    EXPECT_EQ(t.RowText(3).substr(0, 3), "\u25BA") << t.Dump();
    // On a tagged line a right click untags it (a toggle, not a tag); again, it tags it.
    t.Click(3, 5, 3);
    ASSERT_TRUE(t.WaitFor([&] { return Tagged(t) == "0" && Location(t) == "7"; })) << t.Dump();
    EXPECT_EQ(t.RowText(3).substr(0, 2), " M") << t.Dump();
    t.Click(3, 5, 3);
    ASSERT_TRUE(t.WaitFor([&] { return Tagged(t) == "1" && Location(t) == "7"; })) << t.Dump();

    t.DoubleClick(5, 30);  // E on the eighth line
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    EXPECT_EQ(Location(t), "8");
    t.Click(11, 30);  // a click in a question is no answer
    t.PumpFor(150);
    EXPECT_TRUE(t.ScreenContains("(S,P,F,ESC)"));
    t.SendKey("Esc");
    ASSERT_TRUE(AtLine(t, 8)) << t.Dump();

    // The help panel: "E - Extract file", and the movement keys.
    t.Click(23, 70);
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("Esc");
    ASSERT_TRUE(AtLine(t, 8)) << t.Dump();
    t.Click(23, 19);  // End
    ASSERT_TRUE(AtLine(t, 30)) << t.Dump();
    t.Click(24, 3);  // the up arrow
    ASSERT_TRUE(AtLine(t, 29)) << t.Dump();
    t.Click(23, 50);  // Space - Toggle tag
    ASSERT_TRUE(t.WaitFor([&] { return Tagged(t) == "2" && Location(t) == "30"; })) << t.Dump();
    t.Click(23, 22);  // between texts: nothing
    t.Click(24, 70);  // "More Commands": the ALT panel until the next key or click
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.PumpFor(200);
    EXPECT_TRUE(AltPanel(t));
    t.Click(24, 10);  // "U - Untag All Files"
    ASSERT_TRUE(t.WaitFor([&] { return Tagged(t) == "0" && Location(t) == "1" && NormalPanel(t); }))
        << t.Dump();
    // A double click on ALT: the first click shows the ALT panel, the second (on what is
    // now "X - Exit to DOS (Quit)") does nothing.
    t.DoubleClick(24, 60);
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.PumpFor(200);
    EXPECT_TRUE(AltPanel(t));
    EXPECT_FALSE(t.OutputEnded());
    t.Click(24, 50);  // "X - Exit to DOS (Quit)"
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_EQ(t.MouseMode(), 0) << "reporting off after exit";
}

// Two quick clicks on a help panel command are two clicks: the down arrow moves the bar two
// lines, "T - Tag File" tags two members. Only a double click whose first click switched the
// panel drops its second click (tested above).
TEST(Mouse, TwoQuickClicksOnACommandRunItTwice) {
    Site site(30);
    Term t(site.Opts());
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.DoubleClick(24, 5);  // the down arrow
    ASSERT_TRUE(AtLine(t, 3)) << t.Dump();
    t.PumpFor(100);
    EXPECT_TRUE(AtLine(t, 3)) << t.Dump();
    t.DoubleClick(23, 24);  // "T - Tag File"
    ASSERT_TRUE(t.WaitFor([&] { return Tagged(t) == "2" && Location(t) == "5"; })) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// A click that ends the program ends it on the press; the terminal reports the release when
// the button comes up. That report belongs to the program: it is taken before the terminal is
// given back, and never lands on the prompt of the shell the program was started from.
TEST(Mouse, TheReleaseOfTheClickThatEndsTheProgramStaysOffThePrompt) {
    Site site(30);
    Options o = site.Opts();
    o.argv = {"sh", "-c", "\"$0\" MANY; echo EXITED; IFS= read -r line; echo \"got[$line]\"",
              ZK_BIN_DIR "/zelkovan"};
    Term t(o);
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.Click(24, 70);  // "ALT - More Commands"
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.SendBytes("\x1b[<0;50;24M");  // the press on "X - Exit to DOS (Quit)"
    t.PumpFor(200);                 // the button is still down
    EXPECT_FALSE(t.ScreenContains("EXITED")) << t.Dump();
    t.SendBytes("\x1b[<0;50;24m");  // and comes up
    ASSERT_TRUE(t.WaitForScreenContains("EXITED")) << t.Dump();
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForScreenContains("got[")) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("got[]")) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("50;24")) << t.Dump();
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// With the ALT panel showing, a click elsewhere ends the prefix and acts as usual; a second
// click on "ALT - More Commands" (the ALT panel's heading) ends it too; Esc after a click on
// ALT hides the panel.
TEST(Mouse, AltPanelByClick) {
    Site site(30);
    Term t(site.Opts(true));
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.Click(24, 61);
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.Click(4, 10);
    ASSERT_TRUE(AtLine(t, 3)) << t.Dump();
    t.Click(24, 61);
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.Click(22, 4);
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();
    t.Click(24, 64);
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();
    t.Click(24, 70);  // another cell: two clicks on one cell in a moment are a double click
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    t.Click(23, 5);  // "T - Tag All Files"
    ASSERT_TRUE(t.WaitFor([&] { return Tagged(t) == "30" && NormalPanel(t); })) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// Reporting is off while the processor has the screen, on again after it; ZELKOVAN_MOUSE=0
// never turns it on.
TEST(Mouse, OffWhileTheProcessorRunsAndWhenTurnedOff) {
    Site site(3);
    {
        Options o = site.Opts();
        o.env["ZELKOVAN_MOUSE"] = "0";
        Term t(o);
        ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
        EXPECT_EQ(t.MouseMode(), 0);
        t.SendKey("Alt-X");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
        EXPECT_EQ(t.Output().find("\x1b[?1000h"), std::string::npos);
    }
    // A processor that waits for a line before it ends.
    const fs::path slow = site.dir / "slow";
    fs::create_directories(slow);
    {
        std::ofstream script(slow / "pkxarc");
        script << "#!/bin/sh\necho WORKING\nread line\necho DONE\n";
    }
    fs::permissions(slow / "pkxarc", fs::perms::owner_all);
    std::ofstream(site.dir / "ZLK.CNF") << slow.string() << "\n2\n" << site.out.string() << "\n";
    Term t(site.Opts());
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("f");
    ASSERT_TRUE(t.WaitForScreenContains("WORKING")) << t.Dump();
    EXPECT_EQ(t.MouseMode(), 0);
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForScreenContains("Press any key to return")) << t.Dump();
    EXPECT_EQ(t.MouseMode(), 1);
    t.SendKey("x");
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.SendKey("Ctrl-C");
    ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
    t.SendKey("n");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// The picker: a click moves the bar, the wheel scrolls, a double click opens the archive.
TEST(Mouse, Picker) {
    Scratch s;
    for (int i = 1; i <= 25; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%02d.ARC", i);
        WriteArchive(s.dir / name, i);
    }
    Options o;
    o.argv = {ZK_BIN_DIR "/zelkovan"};
    o.cwd = s.dir.string();
    o.unset = {"COLORTERM", "NO_COLOR", "ZLK", "LPT1", "ZELKOVAN_CWD_FILE", "ZELKOVAN_MOUSE"};
    Term t(o);
    auto field = [&] { return t.TextAt(4, 71, 8); };
    ASSERT_TRUE(t.WaitFor([&] { return field() == "A01     "; })) << t.Dump();
    EXPECT_EQ(t.MouseMode(), 1);
    t.Click(5, 3);
    ASSERT_TRUE(t.WaitFor([&] { return field() == "A04     "; })) << t.Dump();
    t.Wheel(5, 3, true, 2);
    ASSERT_TRUE(t.WaitFor([&] { return field() == "A10     "; })) << t.Dump();
    t.Wheel(5, 3, false);
    ASSERT_TRUE(t.WaitFor([&] { return field() == "A07     "; })) << t.Dump();
    t.Click(21, 3);  // below the list
    t.DoubleClick(3, 3);
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t) && t.ScreenContains("M0002.TXT"); }))
        << t.Dump();
    EXPECT_FALSE(t.ScreenContains("M0003.TXT")) << "A02 has two members";
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// Ctrl-C in the picker answers as Esc: nothing selected, the program ends as the user chose.
TEST(Input, CtrlCInThePickerIsEsc) {
    Scratch s;
    WriteArchive(s.dir / "ONE.ARC", 1);
    Options o;
    o.argv = {ZK_BIN_DIR "/zelkovan"};
    o.cwd = s.dir.string();
    o.unset = {"COLORTERM", "NO_COLOR", "ZLK", "LPT1", "ZELKOVAN_CWD_FILE", "ZELKOVAN_MOUSE"};
    Term t(o);
    ASSERT_TRUE(t.WaitForScreenContains("ENTER - Select File")) << t.Dump();
    t.SendKey("Ctrl-C");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("ABORT: No Files selected...")) << t.Dump();
}

// The viewer: at the More prompt the wheel turned down shows one line more, as Space does.
TEST(Mouse, ViewerWheelIsSpace) {
    Scratch s;
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "LINE" + std::to_string(i) + "\r\n";
    WriteArchive(s.dir / "TEXT.ARC", {text});
    std::ofstream(s.dir / "ZLK.CNF") << ZK_BIN_DIR "\n2\n" << s.dir.string() << "\n";
    Options o;
    o.argv = {ZK_BIN_DIR "/zelkovan", "TEXT"};
    o.cwd = s.dir.string();
    o.unset = {"COLORTERM", "NO_COLOR", "ZLK", "LPT1", "ZELKOVAN_CWD_FILE", "ZELKOVAN_MOUSE"};
    Term t(o);
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("s");
    ASSERT_TRUE(t.WaitForText(25, "-More-")) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("LINE23"));
    EXPECT_FALSE(t.ScreenContains("LINE24"));
    t.Wheel(10, 10, false);  // up: nothing
    t.Click(10, 10);         // nothing either
    t.PumpFor(150);
    EXPECT_FALSE(t.ScreenContains("LINE24")) << t.Dump();
    t.Wheel(10, 10, true);
    ASSERT_TRUE(t.WaitFor([&] {
        return t.ScreenContains("LINE24") && t.TextAt(25, 2, 6) == "-More-";
    })) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("LINE25"));
    t.SendKey("Ctrl-C");  // as Esc
    ASSERT_TRUE(t.WaitForText(25, "ESC pressed")) << t.Dump();
    // "Press any key": the mouse is no key.
    t.Wheel(10, 10, true, 2);
    t.Click(10, 12);
    t.PumpFor(200);
    EXPECT_TRUE(t.WaitForText(25, "ESC pressed")) << t.Dump();
    t.SendKey("x");
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

}  // namespace
