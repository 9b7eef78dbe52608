// The header reader against an archive made by arc and against hand-built damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "screen/screen.h"
#include "support.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A member header; a type 1 header has no length field. Data bytes follow when given.
void AddMember(Bytes& b, int type, std::string_view name, uint32_t stored, uint32_t length,
               uint16_t date = 0x1665, size_t dataBytes = SIZE_MAX) {
    // By default as many data bytes follow as the header states. A different dataBytes makes the
    // header disagree with the file: 10 bytes under a stated 1000 run past the end, 5 under a
    // stated 4 leave one over. The length argument has no effect on the data, so huge lengths cost
    // nothing.
    const std::string m =
        test::ArcMember({.name = std::string(name),
                         .data = std::string(dataBytes == SIZE_MAX ? stored : dataBytes, 'd'),
                         .method = static_cast<uint8_t>(type),
                         .stored = stored,
                         .length = length,
                         .date = date});
    b.insert(b.end(), m.begin(), m.end());
}

void AddEnd(Bytes& b) {
    const std::string e = test::ArcEnd();
    b.insert(b.end(), e.begin(), e.end());
}

// Scan leaves its results in the global Catalog, so a test checks them before the next Scan.
// Entries count from 1, which is why the tests start at Lines[1] and Names[1].
class Reader : public ::testing::Test {
  protected:
    std::string Write(const Bytes& b, const std::string& name = "T.ARC") {
        std::string path = (dir_ / name).string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a caller reads it. A second Write under the same name replaces the
        // earlier content.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return path;
    }
    // Reads path; returns the failure message, or "" at a regular end.
    std::string Scan(const std::string& path, std::string_view shown = "T.ARC") {
        std::string failure;
        bool ok = ScanArchive(path, shown, true, failure);
        // Success and an empty message must go together. Otherwise a failure without text would
        // come back as "" and pass for a regular end.
        EXPECT_EQ(ok, failure.empty());
        return ok ? std::string() : failure;
    }

    test::TempDir dir_{"zk_reader_"};
};

TEST_F(Reader, ArchiveMadeByArc) {
    EXPECT_EQ(Scan(ZK_CATALOG_FIXTURES "/small.arc"), "");
    ASSERT_EQ(Catalog.MembersRead, 4);
    EXPECT_EQ(Catalog.Lines[1], " empty.dat            0   Stored         0    0%  09-Jan-00");
    EXPECT_EQ(Catalog.Lines[2], " noise.bin         3000   Stored      3000    0%  09-Jan-00");
    EXPECT_EQ(Catalog.Lines[3], " one.txt              1   Stored         1    0%  09-Jan-00");
    // 206 * 100 / 1920 is 10 once the fraction is dropped, and 100 - 10 gives 90. Dropping the
    // fraction after the subtraction would give 89.
    EXPECT_EQ(Catalog.Lines[4], " readme.doc        1920  Crunched      206   90%  05-Mar-91");
    EXPECT_EQ(Catalog.Names[1], "empty.dat");  // the field holds junk after its NUL
    EXPECT_EQ(Catalog.Names[4], "readme.doc");
    EXPECT_EQ(Catalog.Lengths[2], 3000u);
    // 0 + 3000 + 1 + 1920, the unpacked lengths and not the stored sizes.
    EXPECT_EQ(Catalog.TotalLength, 4921u);
    EXPECT_FALSE(Catalog.MoreThanListed);
}

// Each of these files counts as a regular end: Scan must return no message, and the members met
// before the damage stay listed.
TEST_F(Reader, ShortAndDamagedFiles) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> names;  // members listed, in order
    };
    Bytes one, oneNoEnd, truncated, pastEnd, typeOne, shortLast, bareMarker;
    AddMember(one, 2, "A.TXT", 3, 3);
    AddEnd(one);
    AddMember(oneNoEnd, 3, "A.TXT", 5, 9);  // data end exactly at the end of the file
    truncated = {0x1A, 0x02, 'A', 'B'};     // header cut short after two name bytes
    AddMember(pastEnd, 2, "A.TXT", 1000, 1000, 0, 10);
    // A type 1 header is four bytes shorter, so NEW.TXT is found only if the reader allows for
    // that when it skips to the next marker.
    AddMember(typeOne, 1, "OLD.TXT", 4, 0);
    AddMember(typeOne, 2, "NEW.TXT", 2, 2);
    AddEnd(typeOne);
    AddMember(shortLast, 2, "A.TXT", 0, 0);  // 29 bytes: the end marker lies in a short block
    AddEnd(shortLast);
    AddMember(bareMarker, 2, "A.TXT", 0, 0);
    bareMarker.push_back(0x1A);  // ends right after a marker byte
    Case cases[] = {
        {"empty file", {}, {}},
        {"only the end marker", {0x1A, 0x00}, {}},
        {"only a marker byte", {0x1A}, {}},
        {"one member", one, {"A.TXT"}},
        {"no end marker", oneNoEnd, {"A.TXT"}},
        {"truncated header", truncated, {"AB"}},
        {"stored size past the end", pastEnd, {"A.TXT"}},
        {"type 1 then type 2", typeOne, {"OLD.TXT", "NEW.TXT"}},
        {"end marker in a short last block", shortLast, {"A.TXT"}},
        {"marker byte at the very end", bareMarker, {"A.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Scan(Write(c.bytes)), "");
        // The count is asserted before the names, since the loop reads that many entries of the
        // catalog.
        ASSERT_EQ(Catalog.MembersRead, static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(Catalog.Names[i + 1], c.names[i]);
    }
}

TEST_F(Reader, TruncatedHeaderListsZeros) {
    EXPECT_EQ(Scan(Write({0x1A, 0x02, 'A', 'B'})), "");
    ASSERT_EQ(Catalog.MembersRead, 1);
    // Fields the file ends before reading are taken as zero; date 0 gives day 00, month 0 and year
    // 1980. The question marks are split over several literals because two of them followed by "-"
    // form a trigraph for "~".
    EXPECT_EQ(Catalog.Lines[1],
              " AB                   0   Stored         0    0%  00-?"
              "?"
              "?-80");
}

TEST_F(Reader, TypeOneIsStoredWithLengthEqualToSize) {
    Bytes b;
    // The length 0 given here never reaches the file. The reader has to use the stored size, 40,
    // for the line, for Lengths and for the total of 40 + 50.
    AddMember(b, 1, "OLD.TXT", 40, 0);
    AddMember(b, 4, "NEW.TXT", 20, 50);
    AddEnd(b);
    EXPECT_EQ(Scan(Write(b)), "");
    ASSERT_EQ(Catalog.MembersRead, 2);
    // substr counts from 0, so (13, 20) is columns 14 to 33: the length and the method.
    EXPECT_EQ(Catalog.Lines[1].substr(13, 20), "        40   Stored ");
    EXPECT_EQ(Catalog.Lengths[1], 40u);
    EXPECT_EQ(Catalog.Lines[2].substr(13, 20), "        50  Squeezed");
    EXPECT_EQ(Catalog.TotalLength, 90u);
}

// Every position of a header within the 19-byte blocks: the seek past each member's data
// must land on the next marker wherever it falls.
TEST_F(Reader, SkipLandsOnEveryBlockOffset) {
    // B's marker stands at 29 + first, so 38 values in a row meet each of the 19 offsets twice.
    // With first = 9 it is at 38, exactly the start of a block.
    for (uint32_t first = 0; first < 2 * 19; ++first) {
        Bytes b;
        AddMember(b, 2, "A", first, first);
        AddMember(b, 2, "B", 7, 7);
        AddMember(b, 3, "C", 1, 1);
        AddEnd(b);
        SCOPED_TRACE(first);
        EXPECT_EQ(Scan(Write(b)), "");
        ASSERT_EQ(Catalog.MembersRead, 3);
        // C is reached only if the skips over both A and B were right.
        EXPECT_EQ(Catalog.Names[3], "C");
    }
}

TEST_F(Reader, Failures) {
    Bytes type12, type200, outOfSync;
    AddMember(type12, 2, "OK.TXT", 1, 1);
    AddMember(type12, 12, "NEWER.XYZ", 1, 1);
    AddMember(type200, 200, "ABCDEFGHIJKLM", 1, 1);
    // After skipping the stated 4 bytes the reader meets the fifth 'd' where a marker is due.
    AddMember(outOfSync, 2, "A.TXT", 4, 4, 0, 5);  // one byte more data than it says
    AddEnd(outOfSync);
    // The message carries the whole 13-byte name field: NEWER.XYZ has 9 characters, so 4 NULs
    // follow. They are added as a std::string because a plain literal would end at the first NUL.
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"text file", {'h', 'e', 'l', 'l', 'o'}, "T.ARC is not an archive, or is out of sync."},
        {"lost sync after a member", outOfSync, "T.ARC is not an archive, or is out of sync."},
        {"type 12", type12,
         "I dont know how to handle file NEWER.XYZ" + std::string(4, '\0') + " in archive T.ARC"},
        {"type 200 (an Acorn header of no known method), name without NUL", type200,
         "I dont know how to handle file ABCDEFGHIJKLM in archive T.ARC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Scan(Write(c.bytes)), c.message);
    }
}

// What an archive inside an archive must begin with before it is read: a member's header or
// the end marker.
TEST_F(Reader, StartsWithAnArcHeader) {
    Bytes member, old, cut, empty, unknown;
    AddMember(member, 2, "A.TXT", 1, 1);
    AddMember(unknown, 'h', "ELLO", 1, 1);
    AddMember(old, 1, "OLD.TXT", 1, 1);
    AddEnd(empty);
    // 20 of the header's 29 bytes: marker, type and name are whole, the fields after them are not.
    cut.assign(member.begin(), member.begin() + 20);
    struct Case {
        const char* what;
        Bytes bytes;
        bool starts;
    } cases[] = {
        {"a member", member, true},
        {"a type 1 member", old, true},
        {"an empty archive", empty, true},
        {"a header cut short", cut, false},
        {"the marker alone", {0x1A}, false},
        {"nothing", {}, false},
        {"text", {'h', 'e', 'l', 'l', 'o'}, false},
        {"a marker and less than a header", {0x1A, 'h', 'e', 'l', 'l', 'o'}, false},
        // A header of a method that is none: the reader then says it does not know it.
        {"a header of no known method", unknown, true},
    };
    for (const Case& c : cases) EXPECT_EQ(StartsWithArcHeader(Write(c.bytes)), c.starts) << c.what;
    // A file that does not exist is a plain false.
    EXPECT_FALSE(StartsWithArcHeader((dir_ / "NONE.ARC").string()));
}

TEST_F(Reader, CannotOpen) {
    EXPECT_EQ(Scan((dir_ / "NONE.ARC").string(), "NONE.ARC"), "Cannot open archvie file: NONE.ARC");
    // On Linux a directory can be opened for reading and fails only at the read, so a check of the
    // open alone would not give this message.
    fs::create_directories(dir_ / "SUB.ARC");
    EXPECT_EQ(Scan((dir_ / "SUB.ARC").string(), "SUB.ARC"), "Cannot open archvie file: SUB.ARC");
}

TEST_F(Reader, NameMatchedWithoutCase) {
    Bytes b;
    AddMember(b, 2, "A", 0, 0);
    // The returned path is dropped because the scan below asks for the file in the other case.
    Write(b, "lower.arc");
    EXPECT_EQ(Scan((dir_ / "LOWER.ARC").string()), "");
    EXPECT_EQ(Catalog.MembersRead, 1);
}

TEST_F(Reader, KeepsTheFirst900Members) {
    // 900 just fills the catalog and must not set MoreThanListed; 901 is the first count that
    // does.
    for (int count : {900, 901, 1500}) {
        Bytes b;
        for (int i = 1; i <= count; ++i) AddMember(b, 2, "M" + std::to_string(i), 1, 1);
        AddEnd(b);
        SCOPED_TRACE(count);
        EXPECT_EQ(Scan(Write(b)), "");
        EXPECT_EQ(Catalog.MembersRead, 900);
        EXPECT_EQ(Catalog.Names[900], "M900");
        // Every length is 1, so 900 shows that members beyond the limit are not added to the
        // total.
        EXPECT_EQ(Catalog.TotalLength, 900u);
        EXPECT_EQ(Catalog.MoreThanListed, count > 900);
    }
}

TEST_F(Reader, TotalOfLargeLengthsDoesNotOverflow) {
    Bytes b;
    AddMember(b, 3, "HUGE1", 0, 0xFFFFFFFFu);
    AddMember(b, 3, "HUGE2", 0, 0xFFFFFFFFu);
    AddEnd(b);
    EXPECT_EQ(Scan(Write(b)), "");
    EXPECT_EQ(Catalog.Lengths[1], 4294967295u);
    // Twice 4294967295. A 32-bit sum would wrap to 4294967294.
    EXPECT_EQ(Catalog.TotalLength, 8589934590u);
    EXPECT_EQ(Catalog.Lines[1].substr(13, 10), "4294967295");
}

// Random and damaged bytes: the pass ends or fails cleanly, never past its catalog.
TEST_F(Reader, RandomBytes) {
    // The fixed seed gives the same files on every run, so a failure can be repeated.
    std::mt19937 rng(4);
    Bytes base;
    for (int i = 0; i < 5; ++i) AddMember(base, 2 + i, "F" + std::to_string(i), 30, 60);
    AddEnd(base);
    for (int round = 0; round < 300; ++round) {
        Bytes b = base;
        if (round % 3 == 0) {
            b.resize(rng() % 200);
            for (auto& x : b) x = static_cast<uint8_t>(rng());
            // Without a marker in front, nearly all of these rounds would end at the first byte.
            if (!b.empty()) b[0] = 0x1A;
        } else {
            // The bytes are changed before the cut, because the cut may leave b empty and rng() %
            // 0 is undefined. The + 1 below lets a round keep the full size.
            for (int k = 0; k < 4; ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng());
            b.resize(rng() % (b.size() + 1));
        }
        std::string failure = Scan(Write(b));
        EXPECT_LE(Catalog.MembersRead, 900);
        for (int i = 1; i <= Catalog.MembersRead; ++i) EXPECT_LE(Catalog.Lines[i].size(), 59u);
        if (!failure.empty()) {
            EXPECT_TRUE(failure.find("T.ARC") != std::string::npos) << failure;
        }
    }
}

TEST_F(Reader, ProgressLinesOnTheScreen) {
    Screen.lastFlushMs = INT64_MAX / 2;  // keep the grid off the test's own output
    std::string failure;
    // The third argument is true in Scan; false is what makes the progress lines appear. They show
    // the second argument, not the path that is opened.
    ASSERT_TRUE(ScanArchive(ZK_CATALOG_FIXTURES "/small.arc", "SMALL.ARC", false, failure));
    auto row = [](int r, int from, int len) {
        std::string s;
        for (int c = from; c < from + len; ++c) s += static_cast<char>(CellAt(r, c).ch);
        return s;
    };
    EXPECT_EQ(row(1, 1, 24), "Processing: SMALL.ARC   ");
    EXPECT_EQ(row(2, 1, 20), "Reading record: 4   ");
}

TEST_F(Reader, ProgressLinesOfALongPathStayInTheListArea) {
    // Past column 59 stands the status panel's frame; the path is clipped from the left so its
    // end, the file name, is what shows.
    Screen.lastFlushMs = INT64_MAX / 2;
    const std::string longName = "/" + std::string(70, 'd') + "/SMALL.ARC";
    std::string failure;
    ASSERT_TRUE(ScanArchive(ZK_CATALOG_FIXTURES "/small.arc", longName, false, failure));
    std::string row1, row2;
    for (int c = 1; c <= 80; ++c) row1 += static_cast<char>(CellAt(1, c).ch);
    for (int c = 1; c <= 80; ++c) row2 += static_cast<char>(CellAt(2, c).ch);
    // 12 characters of label, the clip mark and the last 46 of the path's 81 characters fill
    // columns 1 to 59 exactly.
    EXPECT_EQ(row1.substr(0, 59), "Processing: \x11" + longName.substr(longName.size() - 46));
    EXPECT_EQ(row1.substr(59), std::string(21, ' '));
    EXPECT_EQ(row2.substr(0, 20), "Reading record: 4   ");
    EXPECT_EQ(row2.substr(20), std::string(60, ' '));
}

// ReadArchive stops the program through Abort, with exit code 1.
TEST(ReadArchiveDeathTest, FailureEndsTheProgram) {
    // In this style the child process starts the test program again and runs this test from its
    // beginning, so ArchiveFile is set there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Browse.ArchiveFile = "/nonexistent/NONE.ARC";
    EXPECT_EXIT(ReadArchive(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace zk
