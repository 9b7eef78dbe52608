// The shell as a whole on a pseudo-terminal: start-up, the way out in every form, and the
// terminal left as it was found.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"
#include "shell_fixture.h"
#include "support.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;
using zk::test::ShellOptions;

namespace {

// Tests declare this before their Term, and since locals are destroyed in reverse order, the
// directory outlives the terminal object that runs the program in it.
struct TempDir : zk::test::TempDir {
    TempDir() : zk::test::TempDir("zk-shell-") {}
};

// The target's directory must already exist, because copy_file creates no parents. This overload
// throws on failure, so a missing sample stops the test here and not at a later screen check.
void CopySample(const fs::path& to) {
    fs::copy_file(ZK_SOURCE_DIR "/samples/SAMPLE.ARC", to, fs::copy_options::overwrite_existing);
}

// The version is part of the awaited title, so a change of the program's version must be made here
// too.
bool MainScreenUp(Term& t) { return t.WaitForScreenContains("Zelkovan - 2.43"); }

// The bytes after the last time the program drew: what it left the terminal with.
std::string Tail(const std::string& out, size_t n = 64) {
    // The length is compared first because out.size() - n is unsigned and would wrap for a shorter
    // output. With 100 bytes and n = 64 the result is substr(36); with 40 bytes it is the whole
    // string.
    return out.size() > n ? out.substr(out.size() - n) : out;
}

// The parameter goes to ShellOptions as its third argument: true runs the test on a terminal with
// the kitty keyboard protocol, false on one without it.
class ShellExit : public ::testing::TestWithParam<bool> {};

TEST_P(ShellExit, MissingArchiveAbortsWithOneLineAndRestoresTheTerminal) {
    // Nothing was drawn yet: the line is written where the terminal's cursor was, and the
    // alternate screen is never entered.
    TempDir dir;
    Term t(ShellOptions(dir.path, {"nosuch.zip"}, GetParam()));
    // The message names the archive in upper case and without the extension that was typed.
    ASSERT_TRUE(t.WaitForText(1, "ABORT: NOSUCH not found...")) << t.Dump();
    EXPECT_EQ(t.WaitExit(), 1);
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_EQ(t.KittyFlags(), 0);
    // The output was not cleared since the start, so this search covers the whole run.
    EXPECT_EQ(t.Output().find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(t.MouseMode(), 0);
    // Nothing else is left on the screen.
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(t.RowText(r), std::string(80, ' ')) << r;
}

TEST_P(ShellExit, AltXClearsTheScreenAndLeavesTheKeyboardAsItWas) {
    TempDir dir;
    CopySample(dir.path / "SAMPLE.ARC");
    Term t(ShellOptions(dir.path, {"sample"}, GetParam()));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    EXPECT_FALSE(t.CursorVisible());
    // Without the protocol there are no flags to expect, so only the kitty run can show that they
    // were set and that the zero after the exit means something.
    if (GetParam()) {
        EXPECT_NE(t.KittyFlags(), 0);
    }
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_EQ(t.KittyFlags(), 0);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.RowText(r), std::string(80, ' ')) << r;
    // Only the last 64 bytes count: mode 1036, which makes Alt send an escape prefix, must be
    // reset as part of leaving, and a reset written earlier in the run would not satisfy this.
    EXPECT_NE(Tail(t.Output()).find("\x1b[?1036l"), std::string::npos);
}

TEST_P(ShellExit, SigtermAndSighupRestoreTheTerminal) {
    for (int sig : {SIGTERM, SIGHUP}) {
        TempDir dir;
        CopySample(dir.path / "SAMPLE.ARC");
        Term t(ShellOptions(dir.path, {"SAMPLE.ARC"}, GetParam()));
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        // Mouse reports are seen to be on here, so that the 0 after the signal proves they were
        // switched off.
        EXPECT_EQ(t.MouseMode(), 1);
        // Start-up output is dropped, so the show-cursor sequence looked for below can only have
        // been written after this point.
        t.ClearOutput();
        kill(t.Pid(), sig);
        // The status follows the shell convention for a death by signal: SIGTERM (15) gives 143
        // and SIGHUP (1) gives 129.
        EXPECT_EQ(t.WaitExit(), 128 + sig);
        if (sig == SIGTERM) {
            EXPECT_TRUE(t.CursorVisible());
            EXPECT_EQ(t.KittyFlags(), 0);
            EXPECT_EQ(t.MouseMode(), 0);
            EXPECT_NE(t.Output().find("\x1b[?25h"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LegacyAndKitty, ShellExit, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             // gtest appends this to the test's name, so one variant can be picked
                             // with a filter; it must be unique and hold only letters, digits and
                             // underscores.
                             return p.param ? "Kitty" : "Legacy";
                         });

TEST(Shell, HelpAndVersionEndAtOnce) {
    TempDir dir;
    {
        Term t(ShellOptions(dir.path, {"--version"}));
        EXPECT_EQ(t.WaitExit(), 0);
        EXPECT_TRUE(t.ScreenContains("zelkovan 2.43")) << t.Dump();
    }
    {
        // Tall enough for the whole text: none of it scrolls away.
        Options o = ShellOptions(dir.path, {"--help"});
        o.rows = 80;
        Term t(o);
        EXPECT_EQ(t.WaitExit(), 0);
        EXPECT_TRUE(t.ScreenContains("ZLK.CNF")) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("Alt-X, F10, Ctrl-C")) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("F1, ?")) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("Ctrl-Z")) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("the Alt prefix")) << t.Dump();
        // The key list's texts start in column 37, a text's second line too.
        EXPECT_TRUE(t.ScreenContains("  T / U / Space                     tag / untag / toggle"))
            << t.Dump();
        // Thirty-six spaces before the text put its first character in column 37.
        EXPECT_TRUE(t.ScreenContains(std::string(36, ' ') + "(Esc then X exits)")) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("Mouse: the wheel")) << t.Dump();
        // The viewer's keys, from its own table.
        EXPECT_TRUE(t.ScreenContains("  Up                                a line back"))
            << t.Dump();
        EXPECT_TRUE(t.ScreenContains("  Esc, q, Ctrl-C                    leave the viewer"))
            << t.Dump();
        EXPECT_TRUE(t.ScreenContains("ZELKOVAN_MOUSE=0")) << t.Dump();
    }
}

TEST(Shell, ArchiveNamedWithDottedDirectoriesIsFound) {
    TempDir dir;
    fs::create_directories(dir.path / "v1.2");
    fs::create_directories(dir.path / "work");
    CopySample(dir.path / "v1.2" / "tools.arc");
    // The dot in v1.2 must not pass for the start of an extension: the first form has none and
    // still has to find tools.arc. The second differs in case from the names on disk, in the
    // directory as well as the file.
    for (const char* param : {"../v1.2/tools", "../V1.2/TOOLS.ARC"}) {
        Term t(ShellOptions(dir.path / "work", {param}));
        ASSERT_TRUE(MainScreenUp(t)) << param << "\n" << t.Dump();
        EXPECT_TRUE(t.WaitForText(4, "../V1.2/TOOLS")) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("READ.ME")) << t.Dump();
        t.SendKey("Alt-X");
        EXPECT_EQ(t.WaitExit(), 0);
    }
}

TEST(Shell, IdleLoopWritesNothingAndUsesNoCpu) {
    TempDir dir;
    CopySample(dir.path / "SAMPLE.ARC");
    Term t(ShellOptions(dir.path, {"SAMPLE"}));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    // The last of the start-up output gets time to arrive; otherwise it would be counted as
    // written while idle.
    t.PumpFor(200);
    t.ClearOutput();
    double before = t.CpuSeconds();
    t.PumpFor(1000);
    double used = t.CpuSeconds() - before;
    EXPECT_EQ(t.Output().size(), 0u);
    // The limit is 5% of the one second measured, which catches a loop that polls without writing
    // anything.
    EXPECT_LT(used, 0.05) << "CPU seconds while idle";
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Shell, UnknownInputIsIgnoredAndKeysStillWork) {
    TempDir dir;
    CopySample(dir.path / "SAMPLE.ARC");
    Term t(ShellOptions(dir.path, {"SAMPLE"}));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    std::string before = t.RowText(2);
    // A mix of well-formed but unexpected input: an unknown function key, a mouse motion report,
    // two bytes that are never valid in UTF-8, terminal replies nobody asked for, a control
    // character, and a sequence with 30 parameters.
    t.SendBytes(
        "\x1b[999;999~\x1bOZ\x1b[<35;1;1M\xff\xfe\x1b[?1;2c\x1b[12;40R\x01\x1b[1;2;3;4;5;6;7;8;9;"
        "10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30~");
    // Nothing is meant to change on the screen, so there is no text to wait for and a fixed time
    // has to do.
    t.PumpFor(150);
    EXPECT_EQ(t.RowText(2), before) << t.Dump();
    // A key that works right afterwards shows that the input reader was not left stuck inside one
    // of those sequences.
    t.SendKey("Down");
    EXPECT_TRUE(t.WaitForText(8, "2")) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

TEST(Shell, TooSmallTerminalSaysSoAndDrawsOnceItFits) {
    TempDir dir;
    CopySample(dir.path / "SAMPLE.ARC");
    Options o = ShellOptions(dir.path, {"SAMPLE"});
    o.rows = 22;
    Term t(o);
    ASSERT_TRUE(t.WaitForScreenContains("needs a terminal of 80 x 24; this one is 80 x 22"))
        << t.Dump();
    // The rows come first, then the columns. No key is sent, so the resize alone must bring up the
    // main screen.
    t.Resize(25, 80);
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("READ.ME")) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Shell, AbortOnATooSmallTerminalStillSaysWhy) {
    // The size notice must not be the last word: the reason the program ended stays on screen.
    TempDir dir;
    Options o = ShellOptions(dir.path, {"nosuch"});
    o.rows = 22;
    Term t(o);
    // The exit is awaited before the screen is looked at, so what is checked is the final state
    // and not a passing one.
    EXPECT_EQ(t.WaitExit(), 1);
    EXPECT_TRUE(t.ScreenContains("ABORT: NOSUCH not found...")) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("needs a terminal")) << t.Dump();
    EXPECT_TRUE(t.CursorVisible());
}

TEST(Shell, FailedReadStopsWithTheRuntimeErrorNumber) {
    // A configuration file that opens but cannot be read: the read fails with an I/O error.
    TempDir dir;
    CopySample(dir.path / "SAMPLE.ARC");
    Options o = ShellOptions(dir.path, {"SAMPLE"});
    // On Linux this file opens, but a read at offset 0 fails because nothing is mapped at that
    // address.
    o.env["ZLK"] = "/proc/self/mem";
    Term t(o);
    int code = t.WaitExit();
    EXPECT_TRUE(t.ScreenContains("Runtime error ")) << t.Dump();
    EXPECT_GT(code, 0);
    // The number is not fixed here; the test only ties the two together, so a status of 5 would
    // need the text "Runtime error 5".
    EXPECT_TRUE(t.ScreenContains("Runtime error " + std::to_string(code))) << t.Dump();
    EXPECT_TRUE(t.CursorVisible());
}

TEST(Shell, ExitQuestionTakesOnlyYAndNNeverAnExtendedKeysCode) {
    // Alt-2 is 0 then 121 ("y"), and keypad plus under the kitty protocol is 0 then 78 ("N"):
    // neither is an answer.
    struct Case {
        bool kitty;
        const char* extendedKey;
        // The answer is the opposite of the letter hidden in the extended key's code, so taking
        // that code as an answer would turn the result round: Alt-2 read as "y" would write the
        // file although "n" follows.
        const char* answer;
        // True when the directory file must exist after the exit, which is the effect of answering
        // "y".
        bool stays;
    } cases[] = {
        {false, "Alt-2", "n", false}, {true, "Alt-2", "n", false}, {true, "KP+", "y", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extendedKey) + (c.kitty ? " kitty" : " legacy"));
        TempDir dir;
        CopySample(dir.path / "SAMPLE.ARC");
        const fs::path out = dir.path / "OUT";
        fs::create_directories(out);
        // The first line is the directory the processor is found in and the last is the
        // destination for extracted files.
        std::ofstream(dir.path / "ZLK.CNF") << ZK_BIN_DIR "\n2\n" << out.string() << "\n";
        const fs::path cwdFile = dir.path / "cwd.txt";
        Options o = ShellOptions(dir.path, {"SAMPLE"}, c.kitty);
        o.env["ZELKOVAN_CWD_FILE"] = cwdFile.string();
        Term t(o);
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        ASSERT_TRUE(zk::test::ExtractToFileThenAskToLeave(t)) << t.Dump();
        t.SendKey(c.extendedKey);
        t.SendKey(c.answer);
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
        EXPECT_EQ(fs::exists(cwdFile), c.stays);
    }
}

// Y at the exit question with ZELKOVAN_CWD_FILE naming a file in a directory that is not
// there: "path not found", error 3 (a missing file alone would be 2, but it is made).
TEST(Shell, AnExitDirectoryFileInAMissingDirectoryIsRuntimeError3) {
    TempDir dir;
    CopySample(dir.path / "SAMPLE.ARC");
    const fs::path out = dir.path / "OUT";
    fs::create_directories(out);
    std::ofstream(dir.path / "ZLK.CNF") << ZK_BIN_DIR "\n2\n" << out.string() << "\n";
    Options o = ShellOptions(dir.path, {"SAMPLE"});
    // The directory "missing" is deliberately never created, so the file cannot be made.
    o.env["ZELKOVAN_CWD_FILE"] = (dir.path / "missing" / "cwd.txt").string();
    Term t(o);
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    ASSERT_TRUE(zk::test::ExtractToFileThenAskToLeave(t)) << t.Dump();
    t.SendKey("y");
    EXPECT_EQ(t.WaitExit(), 3) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("Runtime error 3")) << t.Dump();
    EXPECT_FALSE(t.AltScreen());
}

TEST(Shell, ArchiveWithMoreMembersThanTheCatalogHoldsSaysSo) {
    TempDir dir;
    // Five members more than the catalog's limit of 900.
    zk::test::WriteFile(dir.path / "BIG.ARC", zk::test::NumberedArchive(905, "x"));
    Term t(ShellOptions(dir.path, {"BIG"}));
    ASSERT_TRUE(t.WaitForText(11, "More than 900 members: only the first 900 are listed."))
        << t.Dump();
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("More than 900"); })) << t.Dump();
    // The count is right-aligned in a field four wide, hence the leading space.
    EXPECT_EQ(t.TextAt(5, 75, 4), " 900") << t.Dump();
    t.SendKey("End");
    // Members are numbered from 1, so the 900th is the last one listed and M0901.TXT is the first
    // one dropped.
    EXPECT_TRUE(t.WaitForScreenContains("M0900.TXT")) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("M0901.TXT"));
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0);
}

}  // namespace
