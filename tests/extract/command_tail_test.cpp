// The processor's argument lists, the batch size and the member name test.
#include "extract/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(CommandTail, ArgumentListsKeepEachPartWhole) {
    const std::string longDest = "/home/user/a folder with blanks/" + std::string(120, 'd');
    EXPECT_EQ(zk::MemberArguments("/bin/pkxarc", "TOOLS", "README.DOC", "/work", false),
              (Args{"/bin/pkxarc", "--", "TOOLS", "README.DOC", "/work"}));
    EXPECT_EQ(zk::MemberArguments("/bin/pkxarc", "MY TOOLS", "README.DOC", longDest, true),
              (Args{"/bin/pkxarc", "-p", "--", "MY TOOLS", "README.DOC", longDest}));
    EXPECT_EQ(zk::BatchArguments("/p", "TOOLS", {"A.C", "B.C"}, "/work"),
              (Args{"/p", "--", "TOOLS", "A.C", "B.C", "/work"}));
    EXPECT_EQ(zk::AllMembersArguments("/p", "TOOLS", "/"), (Args{"/p", "--", "TOOLS", "/"}));
}

TEST(CommandTail, BatchSizeFromTheRoomLeftAndNeverBelowOne) {
    struct Case {
        size_t archive, dest;
        int size;
    } cases[] = {
        {5, 7, 7},    // TOOLS and C:\WORK: room 100
        {1, 12, 7},   // room 99
        {0, 0, 8},    // room 112
        {6, 8, 7},    // room 98
        {7, 8, 6},    // room 97
        {40, 50, 1},  // room 22
        {50, 50, 1},  // room 12: no whole name fits, one a run all the same
        {80, 50, 1},  // room -18
        {size_t(1) << 40, 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zk::BatchSize(c.archive, c.dest), c.size) << c.archive << " " << c.dest;
}

TEST(CommandTail, SixteenNamesInBatchesOfSeven) {
    std::vector<std::string> names;
    for (int i = 1; i <= 16; ++i) names.push_back("M" + std::to_string(i));
    auto batches = zk::SplitBatches(names, 7);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 7u);
    EXPECT_EQ(batches[1].size(), 7u);
    EXPECT_EQ(batches[2], (std::vector<std::string>{"M15", "M16"}));
    EXPECT_EQ(batches[1].front(), "M8");
    // A size below one still gives one name a batch; no names, no batch.
    EXPECT_EQ(zk::SplitBatches({"A", "B"}, 0).size(), 2u);
    EXPECT_TRUE(zk::SplitBatches({}, 7).empty());
}

TEST(CommandTail, MemberHostName) {
    EXPECT_EQ(zk::MemberHostName("\x80"
                                 "A.TXT"),
              "\xC3\x87"
              "A.TXT");  // Ç
}

}  // namespace
