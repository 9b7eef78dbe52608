// Keys end to end: what a key with modifiers, or an extended key at a question, does to the
// real program on a pseudo-terminal, on a legacy terminal and under the kitty protocol.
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
using zk::test::ShellOptions;

namespace {

struct Scratch {
    zk::test::TempDir dir{"zk-keys-"};
};

// An archive of stored one-byte members M0001.TXT, M0002.TXT, ...
void WriteArchive(const fs::path& file, int members) {
    zk::test::WriteFile(file, zk::test::NumberedArchive(members, "x"));
}

std::string Location(const Term& t) {
    std::string s = t.TextAt(8, 72, 7);
    return s.substr(s.find_first_not_of(' ') == std::string::npos ? s.size()
                                                                  : s.find_first_not_of(' '));
}

bool AtLine(Term& t, int line) {
    return t.WaitFor(
        [&] { return t.TextAt(22, 2, 9) == "Commands:" && Location(t) == std::to_string(line); });
}

class Keys : public ::testing::TestWithParam<bool> {};

TEST_P(Keys, CtrlAndAltCursorKeysLeaveTheBarWhereItIsShiftActsAsThePlainKey) {
    Scratch s;
    WriteArchive(s.dir / "MANY.ARC", 60);
    Term t(ShellOptions(s.dir, {"MANY"}, GetParam()));
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    // On the PC these are keys of their own that the key table does not know.
    for (const char* key : {"Ctrl-Down", "Ctrl-PgDn", "Ctrl-End", "Alt-Down", "Alt-PgDn", "Alt-End",
                            "Ctrl-Right", "Alt-Right"})
        t.SendKey(key);
    t.SendKey("Shift-Down");
    ASSERT_TRUE(AtLine(t, 2)) << t.Dump();
    EXPECT_TRUE(t.TextAt(3, 2, 9) == "M0002.TXT") << t.Dump();
    for (const char* key : {"Ctrl-Up", "Alt-Up", "Ctrl-Home", "Ctrl-PgUp", "Alt-Home", "Alt-PgUp"})
        t.SendKey(key);
    t.SendKey("Shift-Down");
    ASSERT_TRUE(AtLine(t, 3)) << t.Dump();
    t.SendKey("Shift-PgDn");
    ASSERT_TRUE(t.WaitFor([&] { return Location(t) != "3"; })) << t.Dump();
    t.SendKey("Shift-End");
    ASSERT_TRUE(AtLine(t, 60)) << t.Dump();
    t.SendKey("Shift-Home");
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

TEST_P(Keys, ExtractQuestionTakesNoExtendedKeyForALetter) {
    // Down is 0 then 80 ("P"), Del 0 then 83 ("S"), Ins 0 then 82 ("R"), F6 0 then 64 ("@"):
    // none of them answers.
    Scratch s;
    WriteArchive(s.dir / "ONE.ARC", 3);
    Term t(ShellOptions(s.dir, {"ONE"}, GetParam()));
    ASSERT_TRUE(AtLine(t, 1)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    for (const char* key : {"Down", "Del", "Ins", "Left", "PgUp", "F6"}) {
        SCOPED_TRACE(key);
        t.SendKey(key);
        t.PumpFor(150);
        EXPECT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
        EXPECT_FALSE(t.ScreenContains("Ready your printer")) << t.Dump();
        EXPECT_FALSE(t.ScreenContains("Press ESC to abort")) << t.Dump();
    }
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("(S,P,F,ESC)"); })) << t.Dump();
    EXPECT_TRUE(AtLine(t, 1)) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(LegacyAndKitty, Keys, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Kitty" : "Legacy";
                         });

}  // namespace
