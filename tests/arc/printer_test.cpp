// The printer channel: a file appended to, a command fed through a pipe, and the checks that
// say whether output can be delivered.
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "arc_test_util.h"

namespace zk::platform {
namespace {

class Printer : public ::testing::Test {
protected:
    void SetUp() override { dir = arctest::MakeTempDir(); }
    void TearDown() override {
        unsetenv("LPT1");
        arctest::RemoveTree(dir);
    }
    std::string dir;
};

TEST_F(Printer, FileJobsAreAppended) {
    const std::string path = dir + "/lpt1";
    setenv("LPT1", path.c_str(), 1);
    EXPECT_TRUE(PrinterCanDeliver());
    for (const char* text : {"one\r\n", "two\f"}) {
        PrintJob job;
        ASSERT_TRUE(PrintJobOpen(job));
        EXPECT_TRUE(PrintJobWrite(job, text, std::char_traits<char>::length(text)));
        EXPECT_TRUE(PrintJobClose(job));
    }
    // The shell's form: the first write opens the job, ending it delivers it.
    EXPECT_TRUE(PrinterWrite("three"));
    EXPECT_TRUE(PrinterEndJob());
    EXPECT_EQ(arctest::ReadFile(path), "one\r\ntwo\fthree");
}

TEST_F(Printer, CommandJobsArePipedAndTheirFailureReported) {
    const std::string path = dir + "/piped";
    setenv("LPT1", ("|cat > " + path).c_str(), 1);
    EXPECT_TRUE(PrinterCanDeliver());
    PrintJob job;
    ASSERT_TRUE(PrintJobOpen(job));
    EXPECT_TRUE(PrintJobWrite(job, "abc", 3));
    EXPECT_TRUE(PrintJobClose(job));
    EXPECT_EQ(arctest::ReadFile(path), "abc");

    setenv("LPT1", "|false", 1);
    ASSERT_TRUE(PrintJobOpen(job));
    PrintJobWrite(job, "abc", 3);
    EXPECT_FALSE(PrintJobClose(job));
}

TEST_F(Printer, NotReadyWhenNothingCanTakeTheOutput) {
    setenv("LPT1", "|no-such-printer-command-zk", 1);
    EXPECT_FALSE(PrinterCanDeliver());
    PrintJob job;
    EXPECT_FALSE(PrintJobOpen(job));
    setenv("LPT1", (dir + "/missing/dir/lpt1").c_str(), 1);
    EXPECT_FALSE(PrinterCanDeliver());
    setenv("LPT1", "|", 1);
    EXPECT_FALSE(PrinterCanDeliver());
}

}  // namespace
}  // namespace zk::platform
