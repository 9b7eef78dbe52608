// The status panel's fields and the reader's progress lines on a real terminal: what is left
// on screen after an archive is opened must be the archive's, all of it and nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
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
using zk::test::MainScreenUp;
using zk::test::ShellOptions;

namespace {

struct Scratch {
    zk::test::TempDir dir{"zk-fields-"};
};

struct Member {
    std::string name;
    uint32_t length;  // the header's uncompressed length; one stored byte follows
};

// An archive of stored members whose headers claim the given lengths: the catalog reads
// headers only, so the data need not match.
void WriteArchive(const fs::path& file, const std::vector<Member>& members) {
    std::vector<zk::test::ArcEntry> entries;
    for (const Member& m : members)
        entries.push_back({.name = m.name, .data = "x", .length = m.length});
    zk::test::WriteFile(file, zk::test::ArcArchive(entries));
}

void Leave(Term& t) {
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

TEST(StatusFields, ArchiveFieldShowsOnlyTheChosenNameAfterThePicker) {
    // The picker writes the entry under the bar blank-filled into columns 71 to 78; the field
    // then shows the archive's name alone, whatever its length or case.
    for (const char* file : {"B.ARC", "abc.arc", "Mixed7.Arc"}) {
        SCOPED_TRACE(file);
        Scratch s;
        WriteArchive(s.dir / file, {{"ONE.TXT", 10}});
        Term t(ShellOptions(s.dir, {}));
        // The picker is up once its entry's name stands in the Archive field.
        ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(4, 71, 8) != std::string(8, ' '); }))
            << t.Dump();
        t.SendKey("Enter");
        ASSERT_TRUE(t.WaitForScreenContains("ONE.TXT")) << t.Dump();
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        std::string base = std::string(file).substr(0, std::string(file).find('.'));
        for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(t.TextAt(4, 70, 9), std::string(9 - base.size(), ' ') + base) << t.Dump();
        Leave(t);
    }
}

TEST(StatusFields, LongArchivePathLeavesThePanelFrameWhole) {
    // 48 characters or more of "Processing: " and path would reach column 60; far longer
    // ones would wrap onto row 2 and over the title.
    for (size_t extra : {size_t{0}, size_t{60}}) {
        Scratch s;
        fs::path deep = s.dir / std::string(40 + extra, 'd');
        fs::create_directories(deep);
        fs::path archive = deep / "LONGPATH.ARC";
        WriteArchive(archive, {{"ONE.TXT", 10}, {"TWO.TXT", 20}});
        ASSERT_GE(archive.string().size(), 48u);
        Term t(ShellOptions(s.dir, {archive.string()}));
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        EXPECT_EQ(
            t.RowText(1).substr(t.RowText(1).find("\u2554")), "\u2554" +
                                                                  [] {
                                                                      std::string run;
                                                                      for (int i = 0; i < 19; ++i)
                                                                          run += "\u2550";
                                                                      return run;
                                                                  }() +
                                                                  "\u2557")
            << t.Dump();
        EXPECT_EQ(t.TextAt(2, 60, 21), "\u2551  Zelkovan - 2.43  \u2551") << t.Dump();
        EXPECT_TRUE(t.WaitForText(3, "TWO.TXT")) << t.Dump();
        Leave(t);
    }
}

TEST(StatusFields, EmptyArchiveLeavesAnEmptyListArea) {
    for (std::string bytes : {std::string(), std::string("\x1a\x00", 2)}) {
        SCOPED_TRACE(bytes.size());
        Scratch s;
        std::ofstream(s.dir / "EMPTY.ARC", std::ios::binary) << bytes;
        Term t(ShellOptions(s.dir, {"EMPTY"}));
        ASSERT_TRUE(t.WaitForText(22, "Commands:")) << t.Dump();
        EXPECT_TRUE(t.WaitForText(5, "0")) << t.Dump();
        EXPECT_EQ(t.TextAt(1, 2, 4), "File") << t.Dump();
        for (int r = 2; r <= 20; ++r)
            EXPECT_EQ(t.TextAt(r, 1, 59), std::string(59, ' ')) << "row " << r << "\n" << t.Dump();
        Leave(t);
    }
}

TEST(StatusFields, ProcessorFieldAndPrinterOfferGoByTheProgramsOwnName) {
    // A directory named MARCEL holds "ARCE"; the program in it is PKXARC all the same.
    Scratch s;
    fs::path bin = s.dir / "home" / "marcel" / "bin";
    fs::create_directories(bin);
    fs::copy_file(ZK_BIN_DIR "/pkxarc", bin / "pkxarc");
    WriteArchive(s.dir / "A.ARC", {{"ONE.TXT", 10}});
    std::ofstream(s.dir / "ZLK.CNF") << bin.string() << "\n2\n" << s.dir.string() << "\n";
    Term t(ShellOptions(s.dir, {"A"}));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    EXPECT_EQ(t.TextAt(17, 73, 7), "PKXARC ") << t.Dump();
    t.SendKey("e");
    EXPECT_TRUE(t.WaitForText(11, "Extract file to Screen, Printer, File or ESC (S,P,F,ESC)"))
        << t.Dump();
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("(S,P,F,ESC)"); })) << t.Dump();
    Leave(t);
}

TEST(StatusFields, BytesFieldNeverShowsACutNumber) {
    struct Case {
        std::vector<Member> members;
        const char* shown;  // the field, columns 70 to 78
    } cases[] = {
        {{{"A.TXT", 1234567}}, "1,234,567"},
        {{{"A.TXT", 12000000}, {"B.TXT", 345678}}, " 12,056 K"},
        {{{"A.TXT", 999999999}}, "976,562 K"},
        {{{"A.TXT", 1051200000}}, "  1,002 M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Scratch s;
        WriteArchive(s.dir / "SIZES.ARC", c.members);
        Term t(ShellOptions(s.dir, {"SIZES"}));
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        EXPECT_EQ(t.TextAt(6, 70, 9), c.shown) << t.Dump();
        Leave(t);
    }
}

}  // namespace
