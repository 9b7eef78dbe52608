// The printer channel: a file appended to, a command fed through a pipe, and the checks that
// say whether output can be delivered.
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "platform/io.h"
#include "support.h"

namespace zk::platform {
namespace {

class Printer : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv("LPT1"); }
    test::TempDir scratch{"zk-printer-"};
    std::string dir = scratch.string();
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
    EXPECT_EQ(PrinterEndJob(), JobEnd::Done);
    EXPECT_EQ(test::ReadFile(path), "one\r\ntwo\fthree");
}

TEST_F(Printer, CommandJobsArePipedAndTheirFailureReported) {
    const std::string path = dir + "/piped";
    setenv("LPT1", ("|cat > " + path).c_str(), 1);
    EXPECT_TRUE(PrinterCanDeliver());
    PrintJob job;
    ASSERT_TRUE(PrintJobOpen(job));
    EXPECT_TRUE(PrintJobWrite(job, "abc", 3));
    EXPECT_TRUE(PrintJobClose(job));
    EXPECT_EQ(test::ReadFile(path), "abc");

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

// The command is looked for as the shell looks for it: an empty entry of PATH (at the start, in
// the middle, at the end) is the current directory.
TEST_F(Printer, ACommandIsFoundThroughAnEmptyPathEntry) {
    const std::string prog = dir + "/zkprint";
    test::WriteFile(prog, "#!/bin/sh\ncat >/dev/null\n");
    ASSERT_EQ(chmod(prog.c_str(), 0755), 0);
    const std::string savedPath = EnvValue("PATH");
    const std::filesystem::path savedDir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    setenv("LPT1", "|zkprint -x", 1);
    const std::pair<std::string, bool> cases[] = {
        {":/nonexistent", true},      {"/nonexistent:", true},
        {"/nonexistent::/bin", true}, {dir, true},
        {"/nonexistent", false},      {"/nonexistent:/bin", false},
    };
    for (const auto& [path, found] : cases) {
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(PrinterCanDeliver(), found) << "PATH=" << path;
    }
    setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::current_path(savedDir);
}

// A command that takes nothing: the shell's write returns once a key is waiting, with the rest
// of the job kept; ending the job closes the command's input and waits only about two
// seconds; the command is reaped by a later printer call once it has ended.
TEST_F(Printer, ACommandThatTakesNothingHoldsNothingUp) {
    const std::string pidFile = dir + "/pid";
    setenv("LPT1", ("|echo $$ > " + pidFile + "; exec sleep 60").c_str(), 1);
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    alarm(60);  // a write or an end that hangs fails the test rather than holding it
    // Taken before the typist starts: its pause may begin before this thread runs on.
    const auto t0 = std::chrono::steady_clock::now();
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(write(keys[1], "k", 1), 1);
    });
    EXPECT_TRUE(PrinterWrite(std::string(1 << 20, 'x'), keys[0]));  // far more than a pipe holds
    const auto t1 = std::chrono::steady_clock::now();
    typist.join();
    EXPECT_GE(t1 - t0, std::chrono::milliseconds(250));
    EXPECT_LT(t1 - t0, std::chrono::seconds(10));
    EXPECT_EQ(PrinterEndJob(true, keys[0]), JobEnd::Running);
    const auto t2 = std::chrono::steady_clock::now();
    EXPECT_GE(t2 - t1, std::chrono::milliseconds(1500));
    EXPECT_LT(t2 - t1, std::chrono::seconds(10));
    alarm(0);
    const pid_t command = static_cast<pid_t>(std::stol(test::ReadFile(pidFile)));
    ASSERT_EQ(kill(command, SIGKILL), 0);
    int status;
    bool reaped = false;
    for (int i = 0; i < 500 && !reaped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PrinterCanDeliver();
        reaped = waitpid(command, &status, WNOHANG) < 0 && errno == ECHILD;
    }
    EXPECT_TRUE(reaped);
    close(keys[0]);
    close(keys[1]);
}

// Ending a job reports how its command ended: well, with a failure, or not yet.
TEST_F(Printer, EndingAJobSaysHowTheCommandEnded) {
    struct Case {
        std::string command;
        JobEnd end;
    } cases[] = {
        {"|cat > /dev/null", JobEnd::Done},
        {"|cat > /dev/null; exit 4", JobEnd::CommandFailed},
        {"|false", JobEnd::CommandFailed},
        {"|cat > /dev/null; no-such-printer-program-zk", JobEnd::CommandFailed},  // exit 127
        {"|sh -c 'kill -9 $$'", JobEnd::CommandFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        setenv("LPT1", c.command.c_str(), 1);
        PrinterWrite("abc");
        EXPECT_EQ(PrinterEndJob(), c.end);
    }
}

}  // namespace
}  // namespace zk::platform
