// The walk over the later record kinds: Acorn headers, ARC 6 and Acorn directories nested in
// line, information items, PAK trailer records; and pkxarc on such archives: paths under
// the destination, names by path, listings, and damage refused with nothing written.
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "arc/arc.h"
#include "arc_test_util.h"

namespace zk::arc {
namespace {

using arctest::Append;
using arctest::Arc6Dir;
using arctest::Bytes;
using arctest::EndMarker;
using arctest::Member;
using arctest::SparkDir;
using arctest::SparkMember;
using arctest::Stored;

// The tests build small archive images in memory and check them at two levels. WalkBytes runs an
// image through WalkBegin and WalkNext and returns a Walked: the headers found, the status that
// stopped the walk, and the walk state with its open descriptor, which later steps such as
// DecodeMember and ReadTrailer read from. Walked has no destructor, so the test that called
// WalkBytes must close fd itself, and must do so before assigning a new result to the same
// variable. The FamilyProcessor tests instead write the image to a temporary directory and run the
// pkxarc program on it, judging its exit code, its output and the files it leaves.
struct Walked {
    std::vector<MemberHeader> members;
    WalkStatus last = WalkStatus::End;
    ArchiveWalk w;
    int fd = -1;
};

// Puts the image in an anonymous memory file, so nothing has to be removed from disk afterwards.
// The write leaves the file offset at the end of the data and nothing here rewinds it, so the walk
// has to find its own position. A failed or short write aborts, since a cut image would look like
// a damaged archive.
Walked WalkBytes(const std::string& bytes) {
    Walked r;
    r.fd = memfd_create("archive", 0);
    if (r.fd < 0 || write(r.fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    WalkBegin(r.w, r.fd, bytes.size());
    // One header object is reused for the whole walk and copied into members each time. The first
    // status other than Member ends the loop and stays in last, whether that is a proper end or
    // damage; members found before the damage are kept.
    MemberHeader h;
    while ((r.last = WalkNext(r.w, h)) == WalkStatus::Member) r.members.push_back(h);
    return r;
}

// Joins the enclosing directories and the name with slashes and ends a directory with one. A file
// B.TXT with dirs {"OUTER", "INNER"} gives "OUTER/INNER/B.TXT", and the directory INNER itself
// gives "OUTER/INNER/", so a test can tell the two kinds apart in one list.
std::string Path(const MemberHeader& h) {
    std::string p;
    for (const std::string& d : h.dirs) p += d + "/";
    return p + h.name + (IsDirectory(h) ? "/" : "");
}

std::vector<std::string> Paths(const Walked& w) {
    std::vector<std::string> out;
    for (const MemberHeader& h : w.members) out.push_back(Path(h));
    return out;
}

TEST(AcornHeaders, ParseAndDecodeAsTheirPlainMethods) {
    // 2024-06-01 12:00:00 UTC in centiseconds since 1900: its top byte in the load address.
    const uint64_t cs = (uint64_t{1717243200} + 2208988800u) * 100 + 50;
    // A RISC OS load address with its top 12 bits set holds a file type in the next 12 bits and
    // the high byte of a 40-bit time in the last 8; the exec address holds the low 32 bits. Here
    // cs is 392623200050, so the high byte is 0x5B and load becomes 0xFFFFFF5B. The 50
    // centiseconds added above come back as 500000000 ns below.
    const uint32_t load = 0xFFFFFF00u | static_cast<uint32_t>(cs >> 32);
    const uint32_t exec = static_cast<uint32_t>(cs);
    // The packed bytes are a width byte 0x0C and then the 9-bit codes 0x41, 0x42, 0x101 and 0x103,
    // lowest bits first: A, B, AB, ABA, which is "ABABABA". Both compressed members carry the same
    // bytes. The name "Read/Me" must come out as "Read.Me", because RISC OS uses the slash where
    // other systems use a dot.
    const std::string archive =
        SparkMember(0x82, "Read/Me", "stored text", "stored text", load, exec, 3) +
        SparkMember(0x88, "Crunch", Bytes("0C 41 84 04 1C 08"), "ABABABA") +
        SparkMember(0xFF, "Squash", Bytes("0C 41 84 04 1C 08"), "ABABABA") +
        SparkMember(0x81, "Old", "old data", "old data", 0x8000, 0x8004, 9) +
        Stored("PLAIN.TXT", "mixed in") + std::string("\x1A\x80", 2);
    Walked w = WalkBytes(archive);
    ASSERT_EQ(w.last, WalkStatus::End);
    ASSERT_EQ(w.members.size(), 5u);
    EXPECT_EQ(Paths(w),
              (std::vector<std::string>{"Read.Me", "Crunch", "Squash", "Old", "PLAIN.TXT"}));
    const MemberHeader& a = w.members[0];
    EXPECT_TRUE(a.spark);
    EXPECT_EQ(a.headerSize, 41u);
    EXPECT_EQ(a.load, load);
    EXPECT_EQ(a.exec, exec);
    EXPECT_EQ(a.attr, 3u);
    int64_t sec = 0;
    long nsec = 0;
    ASSERT_TRUE(RiscOsTime(a, sec, nsec));
    EXPECT_EQ(sec, 1717243200);
    EXPECT_EQ(nsec, 500000000L);
    const MemberHeader& old = w.members[3];
    // Four bytes less than the 41 above: the oldest header form has no field for the original
    // size, so the 8 checked next has to come from the stored size.
    EXPECT_EQ(old.headerSize, 37u);
    EXPECT_EQ(old.origSize, 8u);
    EXPECT_EQ(old.attr, 9u);
    EXPECT_FALSE(RiscOsTime(old, sec, nsec));  // plain load and exec addresses
    EXPECT_FALSE(w.members[4].spark);
    const std::vector<std::string> want = {"stored text", "ABABABA", "ABABABA", "old data",
                                           "mixed in"};
    // One decoder serves the five members in turn, so state left by one method must not leak into
    // the next.
    Decoder d;
    for (size_t i = 0; i < w.members.size(); ++i) {
        std::string out;
        const DecodeReport r = DecodeMember(d, w.fd, w.members[i], Append, &out);
        EXPECT_EQ(r.result, DecodeResult::Ok) << i << ": " << DescribeResult(r);
        EXPECT_EQ(out, want[i]) << i;
    }
    EXPECT_EQ(MethodName(0x88), "Crunched");
    EXPECT_EQ(MethodName(0xFF), "Compress");
    close(w.fd);
}

// A directory is expected in the list ahead of what it holds. C.TXT and TOP.TXT come after a
// nested directory has closed, so they show that its name is taken off the path again.
TEST(Directories, NestedTwiceAreWalkedInLine) {
    const std::string arc6 =
        Arc6Dir("OUTER", Stored("A.TXT", "a") + Arc6Dir("INNER", Stored("B.TXT", "bb")) +
                             Stored("C.TXT", "ccc")) +
        Stored("TOP.TXT", "top") + EndMarker();
    Walked w = WalkBytes(arc6);
    EXPECT_EQ(w.last, WalkStatus::End);
    EXPECT_EQ(Paths(w), (std::vector<std::string>{"OUTER/", "OUTER/A.TXT", "OUTER/INNER/",
                                                  "OUTER/INNER/B.TXT", "OUTER/C.TXT", "TOP.TXT"}));
    EXPECT_TRUE(w.w.plainEnd);
    close(w.fd);

    // Acorn directories hold whole nested archives; plain members may be mixed in.
    const std::string spark = SparkDir("Outer", SparkMember(0x82, "a", "a", "a") +
                                                    SparkDir("Inner", Stored("B.TXT", "bb")) +
                                                    SparkMember(0x82, "c", "ccc", "ccc")) +
                              SparkMember(0x82, "top", "top", "top") + std::string("\x1A\x80", 2);
    w = WalkBytes(spark);
    EXPECT_EQ(w.last, WalkStatus::End);
    EXPECT_EQ(Paths(w), (std::vector<std::string>{"Outer/", "Outer/a", "Outer/Inner/",
                                                  "Outer/Inner/B.TXT", "Outer/c", "top"}));
    // This archive ends with 0x1A 0x80, the Acorn end marker, so plainEnd stays false. The PAK
    // trailer test requires plainEnd to be true before it looks for records behind the marker.
    EXPECT_FALSE(w.w.plainEnd);
    // A stored member of type DDC is a directory; a compressed one is a file.
    EXPECT_TRUE(IsDirectory(w.members[0]));
    // Changes the method in a copy and leaves the load address with its type DDC as it was, so the
    // type alone must not make a directory.
    MemberHeader packed = w.members[0];
    packed.method = 0x88;
    EXPECT_FALSE(IsDirectory(packed));
    close(w.fd);

    // The two kinds inside each other.
    w = WalkBytes(Arc6Dir("DOS", SparkDir("Acorn", Stored("X", "x"))) + EndMarker());
    EXPECT_EQ(w.last, WalkStatus::End);
    EXPECT_EQ(Paths(w), (std::vector<std::string>{"DOS/", "DOS/Acorn/", "DOS/Acorn/X"}));
    close(w.fd);
}

TEST(Directories, BadNestingIsRefused) {
    const std::string inner = Stored("A.TXT", "a");
    std::string sizeTooBig = Arc6Dir("D", inner);
    // Byte 15 is the low byte of the stored size, after the marker, the method and the 13-byte
    // name. The directories hold one or two members of 30 bytes (29 of header, 1 of data), so
    // adding or taking away 1 never carries into byte 16.
    sizeTooBig[15] = static_cast<char>(sizeTooBig[15] + 1);
    std::string sizeTooSmall = Arc6Dir("D", inner + inner);
    sizeTooSmall[15] = static_cast<char>(sizeTooSmall[15] - 1);
    std::string deep = Stored("LEAF", "x");
    // With <= this wraps the leaf in kMaxDepth + 1 directories, one too many; the loop below uses
    // < and makes exactly kMaxDepth. Together the two cases fix the limit from both sides.
    for (size_t i = 0; i <= kMaxDepth; ++i) deep = Arc6Dir("D", deep);
    std::string deepOk = Stored("LEAF", "x");
    for (size_t i = 0; i < kMaxDepth; ++i) deepOk = Arc6Dir("D", deepOk);
    // Directories made with Member(30, ...) hold just the data passed in, which lets a case leave
    // out the closing marker. Truncated is expected where the stored size runs past the end of the
    // file, BadDirectory where the bytes are there but the nesting is wrong.
    struct Case {
        const char* what;
        std::string archive;
        WalkStatus last;
    } cases[] = {
        {"directory closed by the end marker", Member(30, "D", inner, "") + inner + EndMarker(),
         WalkStatus::BadDirectory},
        {"archive ends inside a directory", Member(30, "D", inner + inner, "") + inner + inner,
         WalkStatus::BadDirectory},
        {"directory end with none open", inner + std::string("\x1A\x1F", 2) + EndMarker(),
         WalkStatus::BadDirectory},
        {"closing marker past the stored size", sizeTooBig + EndMarker(), WalkStatus::BadDirectory},
        {"member past the stored size", sizeTooSmall + EndMarker(), WalkStatus::BadDirectory},
        {"Acorn directory closed by 0x1A 0x1F",
         SparkMember(0x82, "d", inner + "\x1A\x1F", "", 0xFFFDDC00) + EndMarker(),
         WalkStatus::BadDirectory},
        {"directory data past the end of the file", test::CutShort(Arc6Dir("D", inner), 40),
         WalkStatus::Truncated},
        {"nested one level too deep", deep + EndMarker(), WalkStatus::BadDirectory},
        {"nested as deep as allowed", deepOk + EndMarker(), WalkStatus::End},
    };
    for (const Case& c : cases) {
        Walked w = WalkBytes(c.archive);
        EXPECT_EQ(w.last, c.last) << c.what;
        // A nesting error must also leave a text in problem; for the other statuses the text is
        // not checked.
        if (c.last == WalkStatus::BadDirectory) {
            EXPECT_FALSE(w.w.problem.empty()) << c.what;
        }
        close(w.fd);
    }
}

// The walk hands out an information item like any other member and does not skip it, so a caller
// that wants files has to ask IsInfoItem.
TEST(InformationItems, AreMembersOfTheirOwnKind) {
    Walked w = WalkBytes(Member(20, "INFO", Bytes("05 00 00 41 42"), "") + Stored("A.TXT", "a") +
                         EndMarker());
    ASSERT_EQ(w.members.size(), 2u);
    EXPECT_TRUE(IsInfoItem(w.members[0]));
    EXPECT_FALSE(IsInfoItem(w.members[1]));
    EXPECT_EQ(w.members[1].name, "A.TXT");
    close(w.fd);
}

TEST(PakTrailer, RecordsAreWalkedExactly) {
    const std::string comment = "Archive comment\r\nline two\r\n";
    // A record is 0xFE, a type byte, a two-byte file number and a four-byte length, both low byte
    // first, and then the data; 0xFE 0x00 ends the list. The explicit lengths given to std::string
    // matter, as a plain literal would stop at its first zero byte. The comment is 27 bytes long,
    // so its length fits in the one byte written here.
    std::string trailer =
        std::string("\xFE\x03\x00\x00\x02\x00\x00\x00", 8) + "\x01\x02";  // envelope
    trailer += std::string("\xFE\x01\x00\x00", 4) +
               std::string(1, static_cast<char>(comment.size())) + std::string(3, '\0') + comment;
    trailer += std::string("\xFE\x02\x01\x00\x06\x00\x00\x00", 8) + "\\TEMP\\";
    trailer += std::string("\xFE\x00", 2);
    const std::string archive = Stored("A.TXT", "a") + EndMarker();
    Walked w = WalkBytes(archive + trailer + "garbage");
    ASSERT_EQ(w.last, WalkStatus::End);
    ASSERT_TRUE(w.w.plainEnd);
    // w.next stands on the end marker, so the records start two bytes later. The size passed in
    // takes in the 7 bytes of "garbage", so it is the 0xFE 0x00 record that must stop the reading,
    // not the end of the file.
    std::vector<TrailerRecord> r =
        ReadTrailer(w.fd, w.w.next + 2, archive.size() + trailer.size() + 7);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].type, 3);
    EXPECT_EQ(r[0].data, "\x01\x02");
    EXPECT_EQ(r[1].type, 1);
    EXPECT_EQ(r[1].file, 0);
    EXPECT_EQ(r[1].data, comment);
    EXPECT_EQ(r[2].type, 2);
    EXPECT_EQ(r[2].file, 1);
    EXPECT_EQ(r[2].data, "\\TEMP\\");
    close(w.fd);
    // A record that runs past the file ends the trailer; so does a byte that is not 0xFE.
    const std::string cut =
        archive + trailer.substr(0, 10) + std::string("\xFE\x01\x00\x00\xFF\x00\x00\x00", 8);
    // The first 10 bytes of the trailer are the whole first record, 8 of header and 2 of data. The
    // record after it claims 255 bytes with none left in the file, so one record is returned and
    // the broken one is dropped.
    w = WalkBytes(cut);
    EXPECT_EQ(ReadTrailer(w.fd, w.w.next + 2, cut.size()).size(), 1u);
    close(w.fd);
    w = WalkBytes(archive + "x" + trailer);
    EXPECT_TRUE(ReadTrailer(w.fd, w.w.next + 2, archive.size() + 1 + trailer.size()).empty());
    close(w.fd);
}

// ---- pkxarc ----

struct Ran {
    // Stays -1 when the program was ended by a signal, so a crash cannot pass for one of the exit
    // codes the tests expect.
    int code = -1;
    std::string out;
};

// The command goes through the shell, so args must quote wildcards and hold no path with spaces.
// Input comes from /dev/null so that a prompt cannot hang the test, and error output is merged
// into out, where the messages are looked for.
Ran Pkxarc(const std::string& args) {
    Ran r;
    FILE* p = popen((std::string(ZK_PKXARC) + " " + args + " </dev/null 2>&1").c_str(), "r");
    if (!p) std::abort();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Called after the output has been read to its end; closing the pipe sooner could end the
    // program by SIGPIPE while it is still writing.
    const int st = pclose(p);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Gives each test its own temporary root with an empty "out" directory. Archives are written by
// Put next to "out", not in it, so they do not mix with extracted files.
class FamilyProcessor : public ::testing::Test {
  protected:
    void SetUp() override {
        root = arctest::MakeTempDir();
        mkdir((root + "/out").c_str(), 0755);
    }
    void TearDown() override { arctest::RemoveTree(root); }
    std::string Put(const std::string& name, const std::string& bytes) {
        arctest::WriteFile(root + "/" + name, bytes);
        return root + "/" + name;
    }
    std::string root;
};

// Built once and shared by several tests. It mixes both directory kinds, an information item
// inside DOCS, a file at the top, and a trailer comment of 0x0A = 10 bytes: "Hello", CR LF and
// "Bye".
const std::string& Nested() {
    static const std::string a =
        Arc6Dir("DOCS", Stored("READ.ME", "read me") +
                            Arc6Dir("OLD", Stored("V1.TXT", "version one")) +
                            Member(20, "INFO", Bytes("05 00 00 41 42"), "")) +
        SparkDir("Src", SparkMember(0x82, "main/c", "int main;", "int main;")) +
        Stored("TOP.TXT", "top") + EndMarker() +
        std::string("\xFE\x01\x00\x00\x0A\x00\x00\x00", 8) + "Hello\r\nBye" +
        std::string("\xFE\x00", 2);
    return a;
}

TEST_F(FamilyProcessor, ExtractsMembersUnderTheirDirectories) {
    const std::string a = Put("n.arc", Nested());
    Ran r = Pkxarc(a + " " + root + "/out");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(arctest::ReadFile(root + "/out/DOCS/READ.ME"), "read me");
    EXPECT_EQ(arctest::ReadFile(root + "/out/DOCS/OLD/V1.TXT"), "version one");
    EXPECT_EQ(arctest::ReadFile(root + "/out/Src/main.c"), "int main;");
    EXPECT_EQ(arctest::ReadFile(root + "/out/TOP.TXT"), "top");
    EXPECT_FALSE(arctest::Exists(root + "/out/INFO"));
    EXPECT_FALSE(arctest::Exists(root + "/out/DOCS/INFO"));
    EXPECT_NE(r.out.find("Extracted DOCS/OLD/V1.TXT"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DOCS/INFO: information item (type 20); skipped"), std::string::npos)
        << r.out;

    // Named by path, by a directory's path (all it holds), by a wildcard over a path.
    arctest::RemoveTree(root + "/out");
    // Starts again with an empty destination; files left from the first run would defeat the
    // checks below that unnamed members are not written.
    mkdir((root + "/out").c_str(), 0755);
    // The lower-case path has to match DOCS/OLD/V1.TXT, so names are compared without regard to
    // case. "Src" names a directory and selects what is in it.
    r = Pkxarc(a + " docs/old/v1.txt Src " + root + "/out");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(arctest::ReadFile(root + "/out/DOCS/OLD/V1.TXT"), "version one");
    EXPECT_EQ(arctest::ReadFile(root + "/out/Src/main.c"), "int main;");
    EXPECT_FALSE(arctest::Exists(root + "/out/DOCS/READ.ME"));
    EXPECT_FALSE(arctest::Exists(root + "/out/TOP.TXT"));
    // The quotes keep the shell from expanding the pattern. Its star must also match across a
    // slash, as DOCS/OLD/V1.TXT is expected along with DOCS/READ.ME.
    r = Pkxarc("-t " + a + " 'DOCS/*'");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Tested DOCS/READ.ME: ok"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Tested DOCS/OLD/V1.TXT: ok"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("TOP.TXT"), std::string::npos) << r.out;
}

TEST_F(FamilyProcessor, ListingShowsPathsDirectoriesAndComments) {
    Ran r = Pkxarc("-v " + Put("n.arc", Nested()));
    EXPECT_EQ(r.code, 0) << r.out;
    // The run of spaces is part of the check, so a change to the column widths of the listing
    // breaks this test.
    EXPECT_NE(r.out.find("DOCS/                    Subdir"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DOCS/OLD/V1.TXT"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Src/main.c"), std::string::npos) << r.out;
    // Directories add nothing to the totals: 7 + 11 + 9 + 3 bytes in 4 files.
    EXPECT_NE(r.out.find("4 files              30"), std::string::npos) << r.out;
    // The CR LF in the comment becomes a plain newline, each line is indented by two spaces, and
    // the last line gets a newline although the stored text has none.
    EXPECT_NE(r.out.find("Archive comment:\n  Hello\n  Bye\n"), std::string::npos) << r.out;
}

TEST_F(FamilyProcessor, AcornMembersKeepTheirRiscOsTimeStamp) {
    // 2001-09-09 01:46:40 UTC, in centiseconds since 1900.
    const uint64_t cs = (uint64_t{1000000000} + 2208988800u) * 100;
    const std::string a =
        Put("s.arc",
            SparkMember(0x82, "Stamped", "data", "data",
                        0xFFFFFF00u | static_cast<uint32_t>(cs >> 32), static_cast<uint32_t>(cs)) +
                SparkMember(0xFF, "Packed", Bytes("0C 41 84 04 1C 08"), "ABABABA") +
                std::string("\x1A\x80", 2));
    Ran r = Pkxarc(a + " " + root + "/out");
    ASSERT_EQ(r.code, 0) << r.out;
    struct stat st;
    ASSERT_EQ(stat((root + "/out/Stamped").c_str(), &st), 0);
    // The stamp was built from whole seconds, and st_mtime counts from 1970 in UTC, so the two
    // match exactly whatever the local time zone.
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(arctest::ReadFile(root + "/out/Packed"), "ABABABA");
    r = Pkxarc("-v " + a);
    // 7 is the size after decoding; the member's stored data is 6 bytes.
    EXPECT_NE(r.out.find("Packed                7  Compress"), std::string::npos) << r.out;
}

TEST_F(FamilyProcessor, UnsafeOrDamagedDirectoriesWriteNothingOutside) {
    struct Case {
        const char* what;
        std::string archive;
        const char* message;
    } cases[] = {
        {"a directory named ..", Arc6Dir("..", Stored("EVIL.TXT", "evil")) + EndMarker(),
         "not a plain file name"},
        {"an Acorn directory named ..", SparkDir("..", Stored("EVIL.TXT", "evil")) + EndMarker(),
         "not a plain file name"},
        {"a directory named .", Arc6Dir(".", Stored("EVIL.TXT", "evil")) + EndMarker(),
         "not a plain file name"},
        {"a directory with a backslash", Arc6Dir("A\\B", Stored("EVIL.TXT", "evil")) + EndMarker(),
         "not a plain file name"},
        {"a directory not closed", Member(30, "D", Stored("EVIL.TXT", "evil") + EndMarker(), ""),
         "damaged: directory D is not closed"},
    };
    // Extraction goes to out/sub and not to out, so a ".." that was obeyed would put EVIL.TXT in
    // out, where the test can see it and still inside the temporary root. Both directories are
    // made anew so that one case cannot affect the next.
    for (const Case& c : cases) {
        arctest::RemoveTree(root + "/out");
        mkdir((root + "/out").c_str(), 0755);
        mkdir((root + "/out/sub").c_str(), 0755);
        Ran r = Pkxarc(Put("bad.arc", c.archive) + " " + root + "/out/sub");
        EXPECT_EQ(r.code, 1) << c.what << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
        EXPECT_FALSE(arctest::Exists(root + "/out/EVIL.TXT")) << c.what;
        EXPECT_FALSE(arctest::Exists(root + "/out/sub/EVIL.TXT")) << c.what;
    }
    // A symbolic link where a directory would go is not followed.
    arctest::RemoveTree(root + "/out");
    mkdir((root + "/out").c_str(), 0755);
    mkdir((root + "/elsewhere").c_str(), 0755);
    // The link takes the name of the archive's first directory. Members under DOCS must be refused
    // and the exit code must be 1, but the run goes on to the members after it.
    ASSERT_EQ(symlink((root + "/elsewhere").c_str(), (root + "/out/DOCS").c_str()), 0);
    Ran r = Pkxarc(Put("n.arc", Nested()) + " " + root + "/out");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("is in the way"), std::string::npos) << r.out;
    EXPECT_FALSE(arctest::Exists(root + "/elsewhere/READ.ME"));
    EXPECT_EQ(arctest::ReadFile(root + "/out/TOP.TXT"), "top");  // the rest is still extracted
}

}  // namespace
}  // namespace zk::arc
