// The test support against known values: an ARC member's bytes, the CRC, a temporary
// directory that goes away with a read-only folder inside it, and a program run with its
// input given and its output read back.
#include "support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace zk::test {
namespace {

namespace fs = std::filesystem;

TEST(Support, Crc16OfKnownText) {
    EXPECT_EQ(Crc16(""), 0);
    EXPECT_EQ(Crc16("123456789"), 0xBB3D);  // CRC-16/ARC's check value
}

TEST(Support, ArcMemberBytesAndWhatTheyDefaultTo) {
    const std::string m = ArcStored("A.TXT", "hi");
    ASSERT_EQ(m.size(), 29u + 2u);
    EXPECT_EQ(m.substr(0, 2), std::string("\x1A\x02", 2));
    EXPECT_EQ(m.substr(2, 13), std::string("A.TXT\0\0\0\0\0\0\0\0", 13));
    EXPECT_EQ(m.substr(15, 4), std::string("\x02\0\0\0", 4));  // stored size
    EXPECT_EQ(m.substr(19, 2), std::string("\xD1\x10", 2));    // 17 Jun 1988
    EXPECT_EQ(m.substr(21, 2), std::string("\0\0", 2));        // time
    const uint16_t crc = Crc16("hi");
    EXPECT_EQ(static_cast<uint8_t>(m[23]) | static_cast<uint8_t>(m[24]) << 8, crc);
    EXPECT_EQ(m.substr(25, 4), std::string("\x02\0\0\0", 4));  // length
    EXPECT_EQ(m.substr(29), "hi");
    // Method 1 has no length field; a header may be made to lie.
    EXPECT_EQ(ArcHeader({.name = "X", .data = "abc", .method = 1}).size(), 25u);
    const std::string lie =
        ArcHeader({.name = "LONGER-THAN-13", .data = "d", .stored = 9, .length = 7, .crc = 0x1234});
    EXPECT_EQ(lie.substr(2, 13), "LONGER-THAN-1");
    EXPECT_EQ(lie.substr(15, 4), std::string("\x09\0\0\0", 4));
    EXPECT_EQ(lie.substr(23, 2), "\x34\x12");
    EXPECT_EQ(lie.substr(25, 4), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(ArcArchive({{.name = "A", .data = "x"}}),
              ArcStored("A", "x") + std::string("\x1A\0", 2));
    EXPECT_EQ(CutShort(ArcStored("A", "xyz"), 20).size(), 20u);
}

TEST(Support, TempDirGoesAwayWithAReadOnlyFolderInside) {
    fs::path kept;
    {
        TempDir d("/tmp/zk-support-");
        kept = d.path;
        ASSERT_TRUE(fs::is_directory(kept));
        EXPECT_EQ(kept.string().rfind("/tmp/zk-support-", 0), 0u);
        fs::create_directories(d / "ro/inner");
        WriteFile(d / "ro/inner/f", "bytes\0more");
        EXPECT_EQ(ReadFile(d / "ro/inner/f"), "bytes");
        WriteFile(d / "ro/inner/g", std::string("a\0b", 3));
        EXPECT_EQ(ReadFile(d / "ro/inner/g"), std::string("a\0b", 3));
        fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        fs::create_symlink("nowhere", d / "dangling");
        EXPECT_TRUE(Exists(d / "dangling"));
        EXPECT_FALSE(Exists(d / "absent"));
    }
    EXPECT_FALSE(fs::exists(kept));
}

// Standard input is the bytes given through a pipe (more than a pipe holds, so that writing
// and reading take turns), or /dev/null; standard error comes apart or merged in order; the
// environment is set; a signal's end is 128 + its number.
TEST(Support, RunCommandGivesInputAndReadsOutputApartOrMerged) {
    const std::string big(200000, 'x');
    Ran r = RunCommand({"/bin/sh", "-c", "wc -c; echo err >&2; echo \"$ZK_RUN\""},
                       {.input = big, .env = {{"ZK_RUN", "set"}}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "200000\nset\n");
    EXPECT_EQ(r.err, "err\n");
    r = RunCommand(
        {"/bin/sh", "-c", "echo one; echo two >&2; echo three; readlink /proc/self/fd/0 >&2"},
        {.mergeErr = true});
    EXPECT_EQ(r.out, "one\ntwo\nthree\n/dev/null\n");
    EXPECT_EQ(r.err, "");
    r = RunCommand({"/bin/sh", "-c", "test -p /dev/stdin && cat"}, {.input = ""});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(RunCommand({"/bin/sh", "-c", "exit 3"}).code, 3);
    EXPECT_EQ(RunCommand({"/bin/sh", "-c", "kill -TERM $$"}).code, 128 + SIGTERM);
}

}  // namespace
}  // namespace zk::test
