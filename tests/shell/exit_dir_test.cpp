// Handing the destination on at exit: into the file a shell function reads, or on the last
// line printed. Each case runs in a child process, since the hand-over ends the program.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/state.h"
#include "shell/exit_dir.h"
#include "support.h"

namespace zk {
namespace {

// What the parent learns of one child. The exit code stays -1 when the pipe cannot be made or the
// child did not exit normally.
struct Outcome {
    int exitCode = -1;
    std::string printed;
};

// Runs LeaveUserIn(dir) in a child with ZELKOVAN_CWD_FILE set to cwdFile (unset when empty).
Outcome RunLeave(const std::string& dir, const std::string& cwdFile) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // From here on whatever the child prints goes into the pipe.
        dup2(fds[1], STDOUT_FILENO);
        if (cwdFile.empty())
            unsetenv("ZELKOVAN_CWD_FILE");
        else
            setenv("ZELKOVAN_CWD_FILE", cwdFile.c_str(), 1);
        LeaveUserIn(dir);
        // Reached only if LeaveUserIn returns; _exit does not flush stdio, so buffered text would
        // be lost without this.
        std::fflush(stdout);
        _exit(0);
    }
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // end of file.
    close(fds[1]);
    Outcome out;
    char buf[512];
    // Drains the pipe before waitpid: a child blocked on a full pipe would never exit if the
    // parent waited first.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.printed.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

class LeaveUserInTest : public ::testing::Test {
  protected:
    zk::test::TempDir scratch{"/tmp/zkexit."};
    std::string root = scratch.string(), target;
    void SetUp() override {
        // Mixed case makes the upper-cased path the tests pass in differ from the spelling on
        // disk.
        target = root + "/Mixed Case/Sub";
        ASSERT_EQ(mkdir((root + "/Mixed Case").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    }
};

TEST_F(LeaveUserInTest, WritesTheSpellingOnDiskIntoTheFile) {
    const std::string file = root + "/cwd";
    // The file starts out longer than the path, so the exact comparison below fails if old text is
    // left after the new line.
    std::ofstream(file) << "stale text that is longer than the path";
    Outcome o = RunLeave(UpperCase(target), file);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(zk::test::ReadFile(file), target + "\n");
    EXPECT_EQ(o.printed.find("Extracted files are in"), std::string::npos);
}

TEST_F(LeaveUserInTest, WithoutTheVariableNamesTheDirectoryLast) {
    Outcome o = RunLeave(UpperCase(target), "");
    EXPECT_EQ(o.exitCode, 0);
    const std::string line = "Extracted files are in " + target + "\r\n";
    // Guards the subtraction below, which would wrap around if less than the line was printed.
    ASSERT_GE(o.printed.size(), line.size());
    // Only the tail is compared, so other output may come before it.
    EXPECT_EQ(o.printed.substr(o.printed.size() - line.size()), line);
}

TEST_F(LeaveUserInTest, VanishedDirectoryStopsWithRuntimeError) {
    // The file is not created here, so finding it afterwards would mean that something was
    // written.
    const std::string file = root + "/cwd";
    Outcome o = RunLeave(root + "/gone", file);
    EXPECT_EQ(o.exitCode, 3);  // path not found
    EXPECT_NE(o.printed.find("Runtime error 3"), std::string::npos) << o.printed;
    struct stat st {};
    EXPECT_NE(stat(file.c_str(), &st), 0) << "nothing is handed on";
}

// A file that cannot be written stops with the error number of the reason: its directory
// missing (or a file where a directory should be) is "path not found", a directory in its
// place "access denied".
TEST_F(LeaveUserInTest, UnwritableFileStopsWithRuntimeError) {
    std::ofstream(root + "/plain") << "x";
    const struct {
        std::string file;
        int code;
    } cases[] = {{root + "/no/such/dir/cwd", 3},
                 {root + "/nodir/cwd", 3},
                 {root + "/plain/cwd", 3},
                 {root + "/Mixed Case", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Outcome o = RunLeave(target, c.file);
        EXPECT_EQ(o.exitCode, c.code);
        EXPECT_NE(o.printed.find("Runtime error " + std::to_string(c.code)), std::string::npos)
            << o.printed;
    }
}

}  // namespace
}  // namespace zk
