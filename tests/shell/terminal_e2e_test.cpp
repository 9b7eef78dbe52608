// The shell and its terminal: the alternate screen, the terminal given back on every way out
// (signals, a stop), and terminals whose locale is not UTF-8.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "harness.h"
#include "support.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;

namespace {

// A directory of its own holding a copy of the sample archive.
struct TempDir : zk::test::TempDir {
    TempDir() : zk::test::TempDir("zk-term-") {
        fs::copy_file(ZK_SOURCE_DIR "/samples/SAMPLE.ARC", path / "SAMPLE.ARC");
    }
};

Options Shell(const fs::path& cwd, std::vector<std::string> argv, bool kitty = false) {
    Options o;
    o.argv = std::move(argv);
    o.cwd = cwd.string();
    o.kitty = kitty;
    o.unset = {"COLORTERM", "NO_COLOR", "ZLK", "LPT1", "ZELKOVAN_CWD_FILE", "ZELKOVAN_MOUSE"};
    return o;
}

const std::string kZelkovan = ZK_BIN_DIR "/zelkovan";

bool MainScreenUp(Term& t) { return t.WaitForScreenContains("Zelkovan - 2.43"); }

// The row the bar is on: the one catalog row drawn black on light grey.
int BarRow(const Term& t) {
    for (int r = 2; r <= 20; ++r)
        if (t.Fg(r, 10) == 0 && t.Bg(r, 10) == 7) return r;
    return -1;
}

TEST(TerminalE2E, TheProgramsScreenIsTheAlternateOneAndWhatWasThereComesBack) {
    TempDir dir;
    // Text already on the terminal, as a user's earlier commands would have left.
    Term t(
        Shell(dir.path, {"sh", "-c", "printf 'EARLIER OUTPUT\\n'; exec \"$0\" SAMPLE", kZelkovan}));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    EXPECT_TRUE(t.AltScreen());
    EXPECT_FALSE(t.ScreenContains("EARLIER OUTPUT"));
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_EQ(t.RowText(1).substr(0, 14), "EARLIER OUTPUT") << t.Dump();
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(t.RowText(r), std::string(80, ' ')) << r;
    EXPECT_TRUE(t.TtyCooked());
}

// The program's screen needs the terminal as its keyboard and as its screen. Started with
// either one redirected (keys from /dev/null, as xargs does, or the output into a file), it
// draws nothing, leaves the terminal's colours and cursor alone, says why and fails; the
// messages that come before the screen (an archive not found) still reach the user.
TEST(TerminalE2E, WithoutATerminalForKeysAndScreenNothingIsDrawnAndTheRunFails) {
    TempDir dir;
    Term t(Shell(dir.path, {"sh", "-c",
                            "\"$0\" SAMPLE </dev/null; echo \"status $?\"; "
                            "\"$0\" SAMPLE >out.txt; echo \"status $?\"; wc -c <out.txt; "
                            "\"$0\" nosuch </dev/null; echo \"status $?\"; echo END",
                            kZelkovan}));
    ASSERT_TRUE(t.WaitForScreenContains("END", 10000)) << t.Dump();
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    const std::string refusal = "zelkovan: standard input and output must be a terminal";
    const std::vector<std::string> rows = {refusal,    "status 1", refusal,
                                           "status 1", "0",        "ABORT: NOSUCH not found...",
                                           "status 1", "END"};
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        EXPECT_EQ(t.RowText(r), rows[i] + std::string(80 - rows[i].size(), ' ')) << t.Dump();
    }
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; c += 13) {
            EXPECT_EQ(t.Fg(r, c), 7) << r << "," << c;
            EXPECT_EQ(t.Bg(r, c), 0) << r << "," << c;
        }
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_TRUE(t.TtyCooked());
}

// The Linux console may have no alternate screen: leaving it would leave the program's last
// screen standing, so there it is cleared first; elsewhere leaving the alternate screen is
// the clearing.
TEST(TerminalE2E, OnTheLinuxConsoleTheScreenIsClearedBeforeItIsLeft) {
    for (const char* term : {"linux", "xterm-256color"}) {
        SCOPED_TRACE(term);
        TempDir dir;
        Options o = Shell(dir.path, {kZelkovan, "SAMPLE"});
        o.env["TERM"] = term;
        Term t(o);
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        t.ClearOutput();
        t.SendKey("Alt-X");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
        const std::string& out = t.Output();
        const size_t left = out.rfind("\x1b[?1049l");
        ASSERT_NE(left, std::string::npos);
        const bool cleared = out.rfind("\x1b[H\x1b[2J", left) != std::string::npos;
        EXPECT_EQ(cleared, std::string(term) == "linux");
        EXPECT_FALSE(t.AltScreen());
    }
}

// Every signal whose default ends the program: the terminal is given back (the normal
// screen, the cursor, the line discipline, the keyboard flags) and the program ends as the
// signal ends it. Those that dump core are tested on the terminal unit alone.
class EndingSignal : public ::testing::TestWithParam<bool> {};

TEST_P(EndingSignal, GivesTheTerminalBackAndEndsAsTheSignalWould) {
    const int sigs[] = {SIGUSR1,   SIGUSR2, SIGALRM, SIGTERM, SIGHUP,    SIGINT,   SIGPIPE,
                        SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMAX};
    for (int sig : sigs) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        Term t(Shell(dir.path, {kZelkovan, "SAMPLE"}, GetParam()));
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        ASSERT_TRUE(t.AltScreen());
        ASSERT_FALSE(t.TtyCooked());
        if (GetParam()) {
            ASSERT_NE(t.KittyFlags(), 0);
        }
        kill(t.Pid(), sig);
        EXPECT_EQ(t.WaitExit(), 128 + sig);
        EXPECT_FALSE(t.AltScreen());
        EXPECT_TRUE(t.CursorVisible());
        EXPECT_TRUE(t.TtyCooked());
        EXPECT_EQ(t.KittyFlags(), 0);
        EXPECT_NE(t.Output().rfind("\x1b[?1000l"), std::string::npos) << "mouse reports off";
    }
}

// A signal that comes while the program is giving the terminal back at exit still leaves it
// given back, whichever moment it hits. Repeated, with the signal a little later each time.
TEST_P(EndingSignal, DuringTheExitStillLeavesTheTerminalGivenBack) {
    TempDir dir;
    int hit = 0;
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Term t(Shell(dir.path, {kZelkovan, "SAMPLE"}, GetParam()));
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        t.SendKey("Alt-X");
        usleep(static_cast<useconds_t>(run % 20) * 150);
        kill(t.Pid(), SIGTERM);
        const int code = t.WaitExit();
        EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << code;
        if (code != 0) ++hit;
        EXPECT_FALSE(t.AltScreen());
        EXPECT_TRUE(t.CursorVisible());
        EXPECT_TRUE(t.TtyCooked());
        EXPECT_EQ(t.KittyFlags(), 0);
    }
    RecordProperty("signal_before_the_end", hit);
}

// Ctrl-C in the moment after the terminal is given back at exit (while the terminal's last
// answer is awaited, or once the line discipline makes signals of keys again) does not end
// the program by SIGINT: the exit ends as it began, with its own status. The answer is held
// back here (nothing is read) until the signal has come.
TEST_P(EndingSignal, CtrlCWhileTheExitDrainsLeavesItsStatus) {
    TempDir dir;
    for (const int sig : {SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        Term t(Shell(dir.path, {kZelkovan, "SAMPLE"}, GetParam()));
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        t.SendKey("Alt-X");
        usleep(150 * 1000);
        kill(t.Pid(), sig);
        EXPECT_EQ(t.WaitExit(), 0);
        EXPECT_FALSE(t.AltScreen());
        EXPECT_TRUE(t.TtyCooked());
        EXPECT_EQ(t.KittyFlags(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(LegacyAndKitty, EndingSignal, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Kitty" : "Legacy";
                         });

// The pid of the one child of `parent` (the shell run by a job-control bash).
pid_t ChildOf(pid_t parent) {
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
    pid_t pid = -1;
    in >> pid;
    return pid;
}

// Stopped from outside and continued with `fg`, as in a user's bash: while stopped the
// terminal is bash's (cooked, the normal screen, the cursor shown, no keyboard flags);
// continued, the shell takes it again and repaints everything.
class StopAndContinue : public ::testing::TestWithParam<bool> {};

// The shell run by bash with job control: stopped, bash says so and reads a line; then fg.
Options UnderJobControl(const fs::path& dir, bool kitty) {
    return Shell(dir,
                 {"bash", "--norc", "--noprofile", "-c",
                  "set -m; \"$0\" SAMPLE; echo \"STOPPED=$?\"; read -r line; echo \"GOT=$line\"; "
                  "fg >/dev/null; echo \"AFTER=$?\"",
                  kZelkovan},
                 kitty);
}

TEST_P(StopAndContinue, GivesTheTerminalBackAndRepaintsOnContinue) {
    TempDir dir;
    Term t(UnderJobControl(dir.path, GetParam()));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    t.SendKey("Down");
    ASSERT_TRUE(t.WaitFor([&] { return BarRow(t) == 3; })) << t.Dump(true);
    const pid_t shell = ChildOf(t.Pid());
    ASSERT_GT(shell, 0);

    kill(shell, SIGTSTP);
    ASSERT_TRUE(t.WaitForScreenContains("STOPPED=148")) << t.Dump();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_TRUE(t.TtyCooked());
    EXPECT_EQ(t.KittyFlags(), 0);
    // bash reads a line in its own cooked mode: the keys are echoed as typed.
    t.SendBytes("typed\r");

    // bash goes on to fg, which continues the shell: everything is set up again and
    // repainted (the normal screen, with bash's lines, stays underneath).
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    EXPECT_NE(t.Output().find("GOT=typed"), std::string::npos);
    EXPECT_TRUE(t.AltScreen());
    EXPECT_FALSE(t.CursorVisible());
    EXPECT_TRUE(t.WaitFor([&] { return BarRow(t) == 3 && t.ScreenContains("READ.ME"); }))
        << t.Dump();
    EXPECT_FALSE(t.TtyCooked());
    if (GetParam()) {
        EXPECT_NE(t.KittyFlags(), 0);
    }
    t.SendKey("Down");
    EXPECT_TRUE(t.WaitFor([&] { return BarRow(t) == 4; })) << t.Dump(true);
    t.SendKey("Alt-X");
    EXPECT_TRUE(t.WaitForScreenContains("AFTER=0")) << t.Dump();
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_TRUE(t.ScreenContains("STOPPED=148"));
    EXPECT_TRUE(t.ScreenContains("typed"));  // bash's echo, on the normal screen
}

TEST(StopAndContinueSmall, TheSizeNoticeIsShownAgainOnContinue) {
    TempDir dir;
    Options o = UnderJobControl(dir.path, false);
    o.rows = 22;
    Term t(o);
    ASSERT_TRUE(t.WaitForScreenContains("needs a terminal of 80 x 24")) << t.Dump();
    const pid_t shell = ChildOf(t.Pid());
    ASSERT_GT(shell, 0);
    kill(shell, SIGTSTP);
    ASSERT_TRUE(t.WaitForScreenContains("STOPPED=148")) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("needs a terminal"));
    t.SendBytes("\r");
    ASSERT_TRUE(t.WaitFor([&] {
        return t.AltScreen() && t.ScreenContains("needs a terminal of 80 x 24");
    })) << t.Dump();
    t.Resize(25, 80);
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_TRUE(t.WaitForScreenContains("AFTER=0")) << t.Dump();
    EXPECT_EQ(t.WaitExit(), 0);
}

// Ctrl-Z stops the program as SIGTSTP from outside does, wherever it waits for a key: the
// command loop, a question, line input. Each time bash reports the stop with the terminal
// given back, and fg sets it up again and repaints what was shown.
TEST_P(StopAndContinue, CtrlZSuspendsWhereverTheProgramWaitsForAKey) {
    TempDir dir;
    struct Place {
        const char* what;
        const char* key;    // the key that brings the program there
        const char* shown;  // what it shows there
        const char* leave;  // the key that leaves it again
    } places[] = {{"command loop", nullptr, "Commands:", nullptr},
                  {"question", "e", "(S,P,F,ESC)", "Esc"},
                  {"line input", "Alt-D", "Enter destination", "Enter"}};
    Term t(Shell(dir.path,
                 {"bash", "--norc", "--noprofile", "-c",
                  "set -m; \"$0\" SAMPLE; echo \"STOPPED1=$?\"; read -r line; fg >/dev/null; "
                  "echo \"STOPPED2=$?\"; read -r line; fg >/dev/null; "
                  "echo \"STOPPED3=$?\"; read -r line; fg >/dev/null; echo \"AFTER=$?\"",
                  kZelkovan},
                 GetParam()));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    int stops = 0;
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        if (p.key) t.SendKey(p.key);
        ASSERT_TRUE(t.WaitForScreenContains(p.shown)) << t.Dump();
        t.SendKey("Ctrl-Z");
        ASSERT_TRUE(t.WaitForScreenContains("STOPPED" + std::to_string(++stops) + "=148"))
            << t.Dump();
        EXPECT_FALSE(t.AltScreen());
        EXPECT_TRUE(t.CursorVisible());
        EXPECT_TRUE(t.TtyCooked());
        EXPECT_EQ(t.KittyFlags(), 0);
        t.SendBytes("\r");
        ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && t.ScreenContains(p.shown); }))
            << t.Dump();
        EXPECT_TRUE(t.ScreenContains("READ.ME")) << t.Dump();
        EXPECT_FALSE(t.TtyCooked());
        if (p.leave) {
            t.SendKey(p.leave);
            ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains(p.shown); })) << t.Dump();
        }
    }
    t.SendKey("Alt-X");
    EXPECT_TRUE(t.WaitForScreenContains("AFTER=0")) << t.Dump();
}

// While the processor runs, every key is its own: Ctrl-Z reaches it as the character.
TEST_P(StopAndContinue, CtrlZGoesToTheProcessorWhileItRuns) {
    TempDir dir;
    zk::test::WriteFile(dir.path / "pkxarc",
                        "#!/bin/sh\nstty raw -echo\necho READY\n"
                        "printf 'GOT %s\\n' \"$(dd bs=1 count=1 2>/dev/null | od -An -tx1)\"\n");
    fs::permissions(dir.path / "pkxarc", fs::perms::owner_all);
    Term t(Shell(dir.path, {kZelkovan, "SAMPLE"}, GetParam()));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForScreenContains("(S,P,F,ESC)")) << t.Dump();
    t.SendKey("f");
    ASSERT_TRUE(t.WaitForScreenContains("READY")) << t.Dump();
    t.SendKey("Ctrl-Z");
    ASSERT_TRUE(t.WaitForScreenContains("GOT  1a")) << t.Dump();
    EXPECT_TRUE(t.AltScreen());
    t.SendKey("x");
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// A terminal's private modes after the program's output, applied in the order written: set
// (CSI ? Pm h), reset (CSI ? Pm l) and, for a terminal that knows them, XTSAVE (CSI ? Pm s)
// and XTRESTORE (CSI ? Pm r). `modes` holds the states it starts with; others start off.
std::map<int, bool> ModesAfter(const std::string& out, std::map<int, bool> modes,
                               bool knowsSaveRestore) {
    std::map<int, bool> saved;
    for (size_t at = out.find("\x1b[?"); at != std::string::npos; at = out.find("\x1b[?", at + 1)) {
        size_t end = at + 3;
        while (end < out.size() &&
               (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';'))
            ++end;
        if (end >= out.size()) break;
        const char op = out[end];
        std::istringstream params(out.substr(at + 3, end - at - 3));
        for (std::string p; std::getline(params, p, ';');) {
            if (p.empty()) continue;
            const int mode = std::stoi(p);
            if (op == 'h' || op == 'l') modes[mode] = op == 'h';
            if (!knowsSaveRestore) continue;
            if (op == 's') saved[mode] = modes[mode];
            if (op == 'r' && saved.count(mode)) modes[mode] = saved[mode];
        }
    }
    return modes;
}

// Every way out gives xterm's metaSendsEscape (1036), which the user had on, back on where
// the terminal saves and restores modes, and leaves it reset where it does not; the cursor
// stays shown and the alternate screen left either way. Before the first screen nothing was
// set, so nothing is reset either.
TEST(TerminalModes, AreGivenBackAsTheyWereFoundOnEveryWayOut) {
    struct Way {
        const char* what;
        bool jobControl;
        std::vector<std::string> args;
        std::function<void(Term&)> leave;
        int status;
        bool setUp;  // the program's modes were set
    };
    const Way ways[] = {
        {"Alt-X", false, {"SAMPLE"}, [](Term& t) { t.SendKey("Alt-X"); }, 0, true},
        {"abort",
         false,
         {"SAMPLE"},
         [](Term& t) {
             t.SendKey("l");
             ASSERT_TRUE(t.WaitForText(24, "Return to DOS")) << t.Dump();
             t.SendKey("Esc");
         },
         0,
         true},
        {"SIGTERM",
         false,
         {"SAMPLE"},
         [](Term& t) { kill(t.Pid(), SIGTERM); },
         128 + SIGTERM,
         true},
        {"stop, fg, Alt-X",
         true,
         {},
         [](Term& t) {
             kill(ChildOf(t.Pid()), SIGTSTP);
             ASSERT_TRUE(t.WaitForScreenContains("STOPPED=148")) << t.Dump();
             EXPECT_TRUE(ModesAfter(t.Output(), {{1036, true}}, true)[1036]) << "while stopped";
             t.SendBytes("typed\r");
             ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
             t.SendKey("Alt-X");
             ASSERT_TRUE(t.WaitForScreenContains("AFTER=0")) << t.Dump();
         },
         0,
         true},
        {"archive not found", false, {"NOSUCH"}, [](Term&) {}, 1, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        TempDir dir;
        Term t(way.jobControl ? UnderJobControl(dir.path, false) : Shell(dir.path, [&] {
            std::vector<std::string> argv = {kZelkovan};
            argv.insert(argv.end(), way.args.begin(), way.args.end());
            return argv;
        }()));
        if (way.setUp) {
            ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        }
        way.leave(t);
        if (HasFatalFailure()) return;
        EXPECT_EQ(t.WaitExit(), way.status) << t.Dump();
        const std::map<int, bool> start = {{1036, true}, {25, true}};
        std::map<int, bool> knowing = ModesAfter(t.Output(), start, true);
        std::map<int, bool> ignoring = ModesAfter(t.Output(), start, false);
        EXPECT_TRUE(knowing[1036]);
        EXPECT_EQ(ignoring[1036], !way.setUp);
        for (auto* modes : {&knowing, &ignoring}) {
            EXPECT_TRUE((*modes)[25]);
            EXPECT_FALSE((*modes)[1049]);
            EXPECT_FALSE((*modes)[1000]);
        }
        EXPECT_EQ(t.Output().find("\x1b[?1036h") != std::string::npos, way.setUp);
    }
}

INSTANTIATE_TEST_SUITE_P(LegacyAndKitty, StopAndContinue, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Kitty" : "Legacy";
                         });

}  // namespace

namespace {

// A terminal in the C locale: the program writes nothing but ASCII, the frame comes through
// the DEC line-drawing set (double lines drawn single), and the glyphs ASCII lacks have
// stand-ins (the tag mark as >, the arrows as ^ and v).
TEST(Locale, CLocaleScreenIsAsciiWithDecLineDrawing) {
    TempDir dir;
    Options o = Shell(dir.path, {kZelkovan, "SAMPLE"});
    o.utf8 = false;  // LANG=C
    Term t(o);
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    t.SendKey("t");
    ASSERT_TRUE(t.WaitFor([&] { return t.CellChar(2, 1) == U'>'; })) << t.Dump();
    for (unsigned char c : t.Output()) ASSERT_LT(c, 0x80) << "a byte beyond ASCII";
    struct Cell {
        int row, col;
        char32_t ch;
    };
    const Cell cells[] = {
        {1, 60, U'┌'}, {1, 80, U'┐'}, {2, 60, U'│'},  {3, 60, U'├'}, {3, 61, U'─'},
        {3, 80, U'┤'}, {21, 1, U'┌'}, {21, 60, U'┴'}, {25, 1, U'└'}, {25, 80, U'┘'},
        {2, 1, U'>'},  {24, 3, U'^'}, {24, 5, U'v'},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(t.CellChar(c.row, c.col), c.ch) << c.row << "," << c.col << "\n" << t.Dump();
    EXPECT_TRUE(t.ScreenContains("Zelkovan - 2.43"));
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0);
}

// A Latin-1 terminal (the locale need not be installed here: its name says the codeset):
// typed text is read as Latin-1 and shown as Latin-1, the frame still through DEC graphics.
TEST(Locale, Latin1TextIsReadAndShownInLatin1) {
    TempDir dir;
    Options o = Shell(dir.path, {kZelkovan, "SAMPLE"});
    o.utf8 = false;
    o.env["LANG"] = "de_DE.ISO-8859-1";
    Term t(o);
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    EXPECT_EQ(t.CellChar(1, 60), U'┌');
    t.SendKey("Alt-D");
    ASSERT_TRUE(t.WaitForScreenContains("Enter")) << t.Dump();
    t.SendBytes("caf\xe9 \xfc");
    ASSERT_TRUE(t.WaitForScreenContains("café ü")) << t.Dump();
    EXPECT_NE(t.Output().find("\xe9"), std::string::npos) << "written as Latin-1";
    EXPECT_EQ(t.Output().find("\xc3"), std::string::npos) << "nothing written as UTF-8";
    for (int i = 0; i < 6; ++i) t.SendKey("Backspace");
    t.SendKey("Enter");  // an empty line: the destination stays
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("Enter destination"); })) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0);
}

}  // namespace
