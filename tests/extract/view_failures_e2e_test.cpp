// E, S when there is nothing to view, or the view cannot be cleaned up: the real shell on a
// pseudo-terminal, with the real processor or a stand-in for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;

namespace {

struct Scratch {
    fs::path dir;
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "zk-view-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        fs::create_directories(dir / "tmp");
    }
    ~Scratch() { fs::remove_all(dir); }
};

// An archive of one stored member whose header carries the given CRC.
void WriteArchive(const fs::path& file, const std::string& member, const std::string& text,
                  uint16_t crc) {
    std::ofstream out(file, std::ios::binary);
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    char name[13] = {};
    member.copy(name, 12);
    out.put(0x1A);
    out.put(2);
    out.write(name, 13);
    le(static_cast<uint32_t>(text.size()), 4);
    le((8 << 9) | (6 << 5) | 17, 2);
    le(0, 2);
    le(crc, 2);
    le(static_cast<uint32_t>(text.size()), 4);
    out << text;
    out.put(0x1A);
    out.put(0);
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

bool MainScreenUp(Term& t) {
    return t.WaitFor([&] { return t.TextAt(22, 2, 9) == "Commands:" && t.TextAt(8, 78, 1) == "1"; });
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

TEST(ViewFailures, AViewDirectoryThatCannotBeRemovedStopsTheProgram) {
    // A stand-in processor writes the member and leaves a directory of its own beside it,
    // which the clean-up cannot erase: that failure is reported, not ignored.
    Scratch s;
    WriteArchive(s.dir / "VIEW.ARC", "GOOD.TXT", "hello\r\n", 0);
    fs::create_directories(s.dir / "bin");
    std::ofstream(s.dir / "bin" / "pkxarc")
        << "#!/bin/sh\nfor d; do :; done\nprintf 'hello\\r\\n' > \"$d/GOOD.TXT\"\nmkdir \"$d/left\"\n";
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
