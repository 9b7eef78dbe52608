// The header walk over hand-made archives, and every committed fixture archive decoded and
// compared with the data it was made from.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "arc/arc.h"
#include "arc_test_util.h"
#include "archive_file.h"
#include "fixture_data.h"

namespace zk::arc {
namespace {

using arctest::Append;
using arctest::Bytes;

struct Walked {
    std::vector<MemberHeader> members;
    WalkStatus last;
};

Walked WalkBytes(const std::string& archive) {
    const arctest::ArchiveFile file(archive);
    ArchiveWalk w;
    WalkBegin(w, file.fd, archive.size());
    Walked out;
    MemberHeader h;
    while ((out.last = WalkNext(w, h)) == WalkStatus::Member) out.members.push_back(h);
    EXPECT_EQ(WalkNext(w, h), WalkStatus::End);  // a finished walk stays finished
    return out;
}

// The parser on its own: what a run of bytes says, reading none beyond the count given.
TEST(ParseHeader, StatusFromTheBytesGiven) {
    const std::string full = arctest::Stored("A.TXT", "aaa");
    const std::string old = arctest::Member(1, "OLD.TXT", "old", "old");
    struct Case {
        const char* what;
        std::string bytes;
        size_t n;
        HeaderStatus status;
    } cases[] = {
        {"no bytes", "", 0, HeaderStatus::End},
        {"a lone marker", "\x1a", 1, HeaderStatus::End},
        {"the end marker", std::string("\x1a\x00", 2), 2, HeaderStatus::End},
        {"no marker", "PK\x03\x04", 4, HeaderStatus::NoMarker},
        {"Acorn header, one byte short", std::string("\x1a\x82", 2) + std::string(39, '\0'), 40,
         HeaderStatus::Short},
        {"Acorn header, whole", std::string("\x1a\x82", 2) + std::string(39, '\0'), 41,
         HeaderStatus::Member},
        {"Acorn end marker", std::string("\x1a\x80", 2), 2, HeaderStatus::End},
        {"end of a directory", std::string("\x1a\x1f", 2), 2, HeaderStatus::DirClose},
        {"method 2, one byte short", full, 28, HeaderStatus::Short},
        {"method 2, whole", full, 29, HeaderStatus::Member},
        {"method 1, one byte short", old, 24, HeaderStatus::Short},
        {"method 1, whole", old, 25, HeaderStatus::Member},
        {"method 10 parses; callers decide", arctest::Member(10, "NEW.TXT", "zz", "zz"), 29,
         HeaderStatus::Member},
    };
    for (const Case& c : cases) {
        MemberHeader h;
        EXPECT_EQ(ParseHeader(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.n, h), c.status)
            << c.what;
    }
    MemberHeader h;
    ASSERT_EQ(ParseHeader(reinterpret_cast<const uint8_t*>(old.data()), 25, h),
              HeaderStatus::Member);
    EXPECT_EQ(h.method, 1);
    EXPECT_EQ(h.name, "OLD.TXT");
    EXPECT_EQ(h.headerSize, 25u);
    EXPECT_EQ(h.storedSize, 3u);
    EXPECT_EQ(h.origSize, 3u);  // the short header has no original size: the stored size
    EXPECT_EQ(HeaderSize(1), 25u);
    EXPECT_EQ(HeaderSize(2), 29u);
    // A name field without its NUL gives its first 12 bytes.
    std::string named = full;
    named.replace(2, 13, "ABCDEFGHIJKLM");
    ASSERT_EQ(ParseHeader(reinterpret_cast<const uint8_t*>(named.data()), 29, h),
              HeaderStatus::Member);
    EXPECT_EQ(h.name, "ABCDEFGHIJKL");
    EXPECT_EQ(h.headerSize, 29u);
    EXPECT_EQ(h.storedSize, 3u);
}

TEST(Walk, ReadsTheWorkedExampleHeader) {
    Walked w = WalkBytes(Bytes("1a 02 43 48 45 43 4b 2e 54 58 54 00 00 00 00 09 00 00 00 22 0e 9c "
                               "68 3d bb 09 00 00 00") +
                         "123456789" + arctest::EndMarker());
    ASSERT_EQ(w.members.size(), 1u);
    const MemberHeader& h = w.members[0];
    EXPECT_EQ(h.name, "CHECK.TXT");
    EXPECT_EQ(h.method, 2);
    EXPECT_EQ(h.storedSize, 9u);
    EXPECT_EQ(h.origSize, 9u);
    EXPECT_EQ(h.date, 0x0E22);
    EXPECT_EQ(h.time, 0x689C);
    EXPECT_EQ(h.crc, 0xBB3D);
    EXPECT_EQ(h.dataOffset, 29u);
    EXPECT_EQ(w.last, WalkStatus::End);
}

TEST(Walk, LayoutCases) {
    const std::string a = arctest::Stored("A.TXT", "aaa"), b = arctest::Stored("B.TXT", "bb");
    const std::string old = arctest::Member(1, "OLD.TXT", "old", "old");
    struct Case {
        const char* what;
        std::string archive;
        size_t members;
        WalkStatus last;
    };
    const std::vector<Case> cases = {
        {"junk after the end marker", a + b + arctest::EndMarker() + "\x1A\x02junkjunk", 2,
         WalkStatus::End},
        {"no end marker", a + b, 2, WalkStatus::End},
        {"a lone marker byte at the end", a + "\x1A", 1, WalkStatus::End},
        {"three leading bytes", std::string("\xE9\x10\x00", 3) + a + arctest::EndMarker(), 1,
         WalkStatus::End},
        {"four leading bytes", std::string("\xE9\x10\x00\x00", 4) + a + arctest::EndMarker(), 0,
         WalkStatus::BadHeader},
        {"old stored header of 25 bytes", old + b + arctest::EndMarker(), 2, WalkStatus::End},
        {"garbage between members", a + "x" + b, 1, WalkStatus::BadHeader},
        {"data past the end of the file", a + test::CutShort(b, b.size() - 1), 1,
         WalkStatus::Truncated},
        {"header cut short", a + test::CutShort(b, 20), 1, WalkStatus::Truncated},
        {"end of a directory where none is open", a + "\x1A\x1F" + b, 1, WalkStatus::BadDirectory},
        {"empty file", "", 0, WalkStatus::End},
        {"not an archive", "hello", 0, WalkStatus::BadHeader},
    };
    for (const Case& c : cases) {
        Walked w = WalkBytes(c.archive);
        EXPECT_EQ(w.members.size(), c.members) << c.what;
        EXPECT_EQ(w.last, c.last) << c.what;
    }
    Walked w = WalkBytes(old + arctest::EndMarker());
    ASSERT_EQ(w.members.size(), 1u);
    EXPECT_EQ(w.members[0].dataOffset, 25u);
    EXPECT_EQ(w.members[0].origSize, 3u);
}

// Headers are read through a window of the file. Headers and data that straddle its end, or
// lie past it, are read as wholly as those inside it: every member is found and decodes the
// same from the window as from the file, and an archive cut inside any header or any data is
// reported as cut, after the members before it (a lone marker byte at the end is an end).
TEST(Walk, ReadsAcrossItsWindow) {
    const size_t header = arctest::Stored("F0", "").size();
    // The fourth header starts 10 bytes before the end of the first window (read from the
    // start of the file), the fifth member's data run past the end of the second.
    const std::vector<size_t> sizes = {
        0, 1, kWalkWindow - 10 - 3 * header - 1, 5, kWalkWindow, 7, 3 * kWalkWindow + 3, 100};
    std::string archive;
    std::vector<std::string> datas;
    std::vector<size_t> at;  // where each member's header starts
    for (size_t i = 0; i < sizes.size(); ++i) {
        datas.push_back(fixtures::FixtureData("mixed", sizes[i], static_cast<int>(i)));
        at.push_back(archive.size());
        archive += arctest::Stored("F" + std::to_string(i), datas.back());
    }
    archive += arctest::EndMarker();
    ASSERT_EQ(at[3], kWalkWindow - 10);
    const arctest::ArchiveFile file(archive);
    ASSERT_GE(file.fd, 0);
    ArchiveWalk w;
    WalkBegin(w, file.fd, archive.size());
    Decoder d;
    MemberHeader h;
    size_t n = 0;
    while (WalkNext(w, h) == WalkStatus::Member) {
        ASSERT_LT(n, sizes.size());
        std::string fromWalk, fromFile;
        EXPECT_EQ(DecodeMember(d, w, h, Append, &fromWalk).result, DecodeResult::Ok) << n;
        EXPECT_EQ(DecodeMember(d, file.fd, h, Append, &fromFile).result, DecodeResult::Ok) << n;
        EXPECT_TRUE(fromWalk == datas[n] && fromFile == datas[n]) << n;
        ++n;
    }
    EXPECT_EQ(n, sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::vector<size_t> cuts = {at[i] + 2, at[i] + header - 1};
        if (sizes[i]) cuts.push_back(at[i] + header + sizes[i] - 1);
        for (const size_t cut : cuts) {
            const Walked cutShort = WalkBytes(archive.substr(0, cut));
            EXPECT_EQ(cutShort.last, WalkStatus::Truncated) << i << " at " << cut;
            EXPECT_EQ(cutShort.members.size(), i) << i << " at " << cut;
        }
    }
}

struct Row {
    std::string archive;
    int method;
    std::string kind;
    size_t size;
    uint32_t seed;
};

// Every member of every fixture archive decodes to the data it was made from, with the
// method the manifest names; together the fixtures hold all of methods 1 to 11 and 127.
TEST(Fixtures, EveryMemberDecodesByteExact) {
    const std::string dir = ZK_ARC_FIXTURES;
    std::ifstream manifest(dir + "/manifest.txt");
    ASSERT_TRUE(manifest) << dir;
    std::map<std::string, std::map<std::string, Row>> byArchive;
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        Row r;
        std::string tool, name;
        in >> r.archive >> tool >> r.method >> name >> r.kind >> r.size >> r.seed;
        byArchive[r.archive][name] = r;
    }
    ASSERT_FALSE(byArchive.empty());
    Decoder d;
    std::set<int> methods;
    for (const auto& [archive, rows] : byArchive) {
        int fd = open((dir + "/" + archive).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << archive;
        ArchiveWalk w;
        WalkBegin(w, fd, static_cast<uint64_t>(lseek(fd, 0, SEEK_END)));
        MemberHeader h;
        std::set<std::string> seen;
        WalkStatus s;
        while ((s = WalkNext(w, h)) == WalkStatus::Member) {
            auto it = rows.find(h.name);
            ASSERT_NE(it, rows.end()) << archive << ": " << h.name;
            const Row& r = it->second;
            if (r.method) {
                EXPECT_EQ(h.method, r.method) << archive << ": " << h.name;
            }
            methods.insert(h.method);
            // From the file, and from the walk's window where it holds the member.
            std::string out, viaWalk;
            DecodeReport rep = DecodeMember(d, fd, h, Append, &out);
            EXPECT_EQ(rep.result, DecodeResult::Ok)
                << archive << ": " << h.name << ": " << DescribeResult(rep);
            EXPECT_TRUE(out == fixtures::FixtureData(r.kind, r.size, r.seed))
                << archive << ": " << h.name;
            EXPECT_EQ(DecodeMember(d, w, h, Append, &viaWalk).result, DecodeResult::Ok);
            EXPECT_TRUE(viaWalk == out) << archive << ": " << h.name;
            seen.insert(h.name);
        }
        EXPECT_EQ(s, WalkStatus::End) << archive;
        EXPECT_EQ(seen.size(), rows.size()) << archive;
        close(fd);
    }
    EXPECT_EQ(methods, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 127}));
}

}  // namespace
}  // namespace zk::arc
