// Archives with directories and the later methods, in the real shell with the real processor:
// the catalog lines, E to the screen and to a file for a member inside a directory, a tagged
// directory line, and a directory that cannot be viewed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "family_encode.h"
#include "harness.h"
#include "support.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;

namespace {

// A member header (2024-03-05) and its data; Acorn methods (bit 7) get load/exec/attributes.
std::string Member(uint8_t method, const std::string& name, const std::string& data,
                   const std::string& plain, uint32_t load = 0xFFFFFD00) {
    // The date packs the year since 1980, the month and the day into 7, 4 and 5 bits: 44 is 2024,
    // so the value is 0x5865.
    const zk::test::ArcEntry m{.name = name,
                               .data = data,
                               .method = method,
                               .plain = plain,
                               .date = (44 << 9) | (3 << 5) | 5};
    return (method & 0x80) ? zk::test::SparkMember(m, load) : zk::test::ArcMember(m);
}

// The three lengths are 62, 30 and 83 bytes, 175 together, which is the total the catalog test
// looks for. The second line of kReadMe is also the text the viewing test waits for.
const std::string kReadMe = "Read me: the crushed member inside DOCS.\r\nSecond line of it.\r\n";
const std::string kMain = "int main(void) { return 0; }\r\n";
const std::string kTop =
    "Top level text, distilled, distilled, distilled, distilled, distilled, distilled.\r\n";

std::string Archive() {
    const std::string docs =
        Member(10, "READ.ME", zk::fixtures::CrushEncode(kReadMe), kReadMe) + "\x1A\x1F";
    const std::string src = Member(0x82, "main/c", kMain, kMain) + "\x1A\x80";
    // An information item first: it gets no line.
    return Member(21, "INFO", std::string("\x05\x00\x00", 3) + "AB", "") +
           Member(30, "DOCUMENTATION", docs, "") + Member(0x82, "Src", src, src, 0xFFFDDC00) +
           Member(11, "TOP.TXT", zk::fixtures::DistillEncode(kTop), kTop) +
           std::string("\x1A\x00", 2);
}

// Each test gets its own archive, configuration and directories. The shell runs in root and
// extracts files into dest, so what was extracted is not mixed with what was there before.
class FamilyE2E : public ::testing::Test {
  protected:
    zk::test::TempDir root{"/tmp/zf"}, dest{"/tmp/df"};
    void SetUp() override {
        fs::create_directories(root / "tmp");
        // The unnamed streams close at the end of their statements, so both files are fully
        // written before a Term starts the shell.
        std::ofstream(root / "FAM.ARC", std::ios::binary) << Archive();
        std::ofstream(root / "ZLK.CNF") << ZK_BIN_DIR << "\n2\n" << dest.string() << "\n";
    }
    Options Opts() const {
        Options o;
        o.argv = {ZK_BIN_DIR "/zelkovan", "FAM"};
        o.cwd = root.string();
        // The harness passes the test's own environment on, so settings of whoever runs the tests
        // are taken out here.
        o.unset = {"COLORTERM", "NO_COLOR", "ZLK", "LPT1", "ZELKOVAN_CWD_FILE"};
        o.env["TMPDIR"] = (root / "tmp").string();
        return o;
    }
    static void Up(Term& t) {
        ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(22, 2, 9) == "Commands:"; })) << t.Dump();
    }
    static void GoTo(Term& t, int line) {
        for (int i = 1; i < line; ++i) t.SendKey("Down");
        ASSERT_TRUE(t.WaitForText(8, std::to_string(line))) << t.Dump();
    }
};

TEST_F(FamilyE2E, CatalogListsDirectoriesAndTheNewMethods) {
    Term t(Opts());
    Up(t);
    // A directory line: its name cut to 11 and "/", "Subdir", no ratio; members follow it.
    EXPECT_EQ(t.TextAt(2, 1, 13), " DOCUMENTATI/");
    EXPECT_EQ(t.TextAt(2, 24, 10), "   Subdir ");
    EXPECT_EQ(t.TextAt(2, 46, 3), "   ") << t.Dump();
    EXPECT_EQ(t.TextAt(3, 1, 13), " READ.ME     ");
    EXPECT_EQ(t.TextAt(3, 24, 10), "  Crushed ") << t.Dump();
    EXPECT_NE(t.TextAt(3, 46, 3), "   ");
    EXPECT_EQ(t.TextAt(4, 1, 13), " Src/        ");
    EXPECT_EQ(t.TextAt(5, 1, 13), " main.c      ");
    EXPECT_EQ(t.TextAt(5, 24, 10), "   Stored ") << t.Dump();
    EXPECT_EQ(t.TextAt(6, 1, 13), " TOP.TXT     ");
    EXPECT_EQ(t.TextAt(6, 24, 10), " Distilled") << t.Dump();
    // Five lines (none for the information item); the Bytes total counts only the three files.
    EXPECT_EQ(t.TextAt(5, 78, 1), "5") << t.Dump();
    // For 175 the search text is "Bytes:", eight spaces and 175, right-aligned in 11 columns;
    // counting the directories' own data would give another number.
    const std::string bytes = std::to_string(kReadMe.size() + kMain.size() + kTop.size());
    EXPECT_NE(t.RowText(6).find("Bytes:" + std::string(11 - bytes.size(), ' ') + bytes),
              std::string::npos)
        << t.Dump();
    t.SendKey("Alt-X");
    t.WaitExit();
}

TEST_F(FamilyE2E, MembersInsideDirectoriesAreViewedAndExtractedByPath) {
    Term t(Opts());
    Up(t);
    GoTo(t, 2);
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("s");
    ASSERT_TRUE(t.WaitForScreenContains("Second line of it.")) << t.Dump();
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(22, 2, 9) == "Commands:"; })) << t.Dump();
    EXPECT_TRUE(fs::is_empty(root / "tmp")) << "the view directory and the member's own are gone";

    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("f");
    ASSERT_TRUE(t.WaitForScreenContains("Press any key to return")) << t.Dump();
    // DOCUMENTATION has 13 letters and becomes a directory name of 12, while the catalog shows 11
    // and a slash.
    EXPECT_EQ(zk::test::ReadFile((dest / "DOCUMENTATIO/READ.ME").string()), kReadMe);
    EXPECT_FALSE(fs::exists(dest / "TOP.TXT"));
    t.SendKey("x");
    Up(t);

    // A directory line cannot be shown on the screen; nothing runs.
    t.SendKey("Down");
    t.SendKey("Down");
    ASSERT_TRUE(t.WaitForText(8, "4")) << t.Dump();
    t.SendKey("Up");
    ASSERT_TRUE(t.WaitForText(8, "3")) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("s");
    ASSERT_TRUE(t.WaitForScreenContains("A directory cannot be shown on the screen.")) << t.Dump();
    t.SendKey("x");
    Up(t);
    t.SendKey("Alt-X");
    ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
    t.SendKey("n");
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST_F(FamilyE2E, ATaggedDirectoryLineExtractsWhatItHolds) {
    Term t(Opts());
    Up(t);
    GoTo(t, 3);
    t.SendKey("t");  // tags the Src/ line
    t.SendKey("Alt-E");
    ASSERT_TRUE(t.WaitForScreenContains("Press any key to return")) << t.Dump();
    // The member is stored as main/c; the slash comes out as a dot, and the file lands under the
    // directory that holds it.
    EXPECT_EQ(zk::test::ReadFile((dest / "Src/main.c").string()), kMain);
    EXPECT_FALSE(fs::exists(dest / "DOCUMENTATIO"));
    EXPECT_FALSE(fs::exists(dest / "TOP.TXT"));
    t.SendKey("x");
    Up(t);
    t.SendKey("Alt-X");
    ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
    t.SendKey("n");
    EXPECT_EQ(t.WaitExit(), 0);
}

}  // namespace
