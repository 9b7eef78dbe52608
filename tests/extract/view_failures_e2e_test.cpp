// E, S when there is nothing to view, or the view cannot be cleaned up: the real shell on a
// pseudo-terminal, with the real processor or a stand-in for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"
#include "shell_fixture.h"
#include "support.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;
using zk::test::MainScreenUp;

namespace {

struct Scratch {
    zk::test::TempDir dir{"zk-view-"};
    Scratch() { fs::create_directories(dir / "tmp"); }
};

// An archive of one stored member whose header carries the given CRC.
void WriteArchive(const fs::path& file, const std::string& member, const std::string& text,
                  uint16_t crc) {
    zk::test::WriteFile(file, zk::test::ArcArchive({{.name = member, .data = text, .crc = crc}}));
}

Options ShellOptions(const Scratch& s, const std::string& processorDir) {
    std::ofstream(s.dir / "ZLK.CNF") << processorDir << "\n2\n" << s.dir.string() << "\n";
    Options o;
    o.argv = {ZK_BIN_DIR "/zelkovan", "VIEW"};
    o.cwd = s.dir.string();
    o.unset = {"COLORTERM", "NO_COLOR", "ZLK", "LPT1", "ZELKOVAN_CWD_FILE"};
    o.env["TMPDIR"] = (s.dir / "tmp").string();
    return o;
}

TEST(ViewFailures, AMemberTheProcessorRefusesLeavesItsReasonAndTheShellGoesOn) {
    Scratch s;
    WriteArchive(s.dir / "VIEW.ARC", "BAD.TXT", "this text does not match its CRC\r\n", 0x1234);
    Term t(ShellOptions(s, ZK_BIN_DIR));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("s");
    ASSERT_TRUE(t.WaitForScreenContains("Press any key to return to Zelkovan...")) << t.Dump();
    // The processor's own words about the member are still there.
    EXPECT_TRUE(t.ScreenContains("BAD.TXT")) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("ABORT")) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("does not exist")) << t.Dump();
    t.SendKey("x");
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    EXPECT_TRUE(t.WaitForText(2, "BAD.TXT")) << t.Dump();
    EXPECT_TRUE(fs::is_empty(s.dir / "tmp")) << "the view directory is gone";
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// No directory to view in (TMPDIR names a directory that is not there): the message says
// where and why, nothing is run, and the shell goes back to the archive.
TEST(ViewFailures, NoDirectoryToViewInSaysWhereAndWhy) {
    Scratch s;
    WriteArchive(s.dir / "VIEW.ARC", "GOOD.TXT", "hello\r\n", 0);
    Options o = ShellOptions(s, ZK_BIN_DIR);
    const std::string missing = (s.dir / "missing").string();
    o.env["TMPDIR"] = missing;
    Term t(o);
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("s");
    ASSERT_TRUE(t.WaitForScreenContains("Press any key to return to Zelkovan...")) << t.Dump();
    EXPECT_EQ(t.RowText(1).substr(0, 46), "Cannot make a directory to view the member in.")
        << t.Dump();
    const std::string why = missing + ": No such file or directory";
    EXPECT_EQ(t.RowText(2).substr(0, why.size()), why) << t.Dump();
    t.SendKey("x");
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    EXPECT_FALSE(fs::exists(s.dir / "missing"));
    EXPECT_FALSE(fs::exists(s.dir / "GOOD.TXT")) << "nothing was extracted";
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

TEST(ViewFailures, AViewDirectoryThatCannotBeRemovedStopsTheProgram) {
    // A stand-in processor writes the member and leaves a directory of its own beside it,
    // which the clean-up cannot erase: that failure is reported, not ignored.
    Scratch s;
    WriteArchive(s.dir / "VIEW.ARC", "GOOD.TXT", "hello\r\n", 0);
    fs::create_directories(s.dir / "bin");
    std::ofstream(s.dir / "bin" / "pkxarc") << "#!/bin/sh\nfor d; do :; done\nprintf 'hello\\r\\n' "
                                               "> \"$d/GOOD.TXT\"\nmkdir \"$d/left\"\n";
    fs::permissions(s.dir / "bin" / "pkxarc", fs::perms::owner_all);
    Term t(ShellOptions(s, (s.dir / "bin").string()));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("s");
    ASSERT_TRUE(t.WaitForScreenContains("End of file")) << t.Dump();
    t.SendKey("x");
    const int code = t.WaitExit();
    EXPECT_GT(code, 0) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("Runtime error " + std::to_string(code))) << t.Dump();
    EXPECT_TRUE(t.CursorVisible());
}

}  // namespace
