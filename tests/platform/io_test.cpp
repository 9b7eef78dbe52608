// The file operations: whole reads and writes while signals interrupt them, the private
// directory, exclusive creation, small files, and the automatic I/O error stop.
#include "platform/io.h"
#include "support.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zk::platform {
namespace {

void OnAlarm(int) {}

// While it lives, SIGALRM arrives every 2 ms and interrupts slow calls (no SA_RESTART).
struct Interrupter {
    struct sigaction old {};
    Interrupter() {
        struct sigaction sa {};
        sa.sa_handler = OnAlarm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(SIGALRM, &sa, &old);
        itimerval t{{0, 2000}, {0, 2000}};
        setitimer(ITIMER_REAL, &t, nullptr);
    }
    ~Interrupter() {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &old, nullptr);
    }
};

// Runs f on a thread that never takes SIGALRM, so the signals land on the calling thread.
std::thread Quiet(std::function<void()> f) {
    sigset_t block, saved;
    sigemptyset(&block);
    sigaddset(&block, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &block, &saved);
    std::thread t(std::move(f));
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return t;
}

// A directory of its own, named as the file operations take names.
struct TempDir {
    zk::test::TempDir dir{"zk-io-test-"};
    std::string path = dir.string();
};

TEST(Io, WholeReadsAndWritesSurviveSignals) {
    Interrupter alarms;
    // A reader gets every byte although the writer sends them in pieces with pauses.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::thread writer = Quiet([&] {
        for (const char* piece : {"abc", "defg", "hij"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(WriteFully(p[1], piece, std::strlen(piece)));
        }
        close(p[1]);
    });
    char buf[16] = {};
    EXPECT_EQ(ReadFully(p[0], buf, 10), 10);
    EXPECT_EQ(std::string(buf, 10), "abcdefghij");
    EXPECT_EQ(ReadFully(p[0], buf, sizeof buf), 0);  // the end of the pipe
    writer.join();
    close(p[0]);

    // A writer puts out more than the pipe holds while the reader drains it slowly.
    ASSERT_EQ(pipe(p), 0);
    const std::string big(1 << 20, 'x');
    std::string got;
    std::thread reader = Quiet([&] {
        char chunk[65536];
        ssize_t n;
        while ((n = read(p[0], chunk, sizeof chunk)) > 0) {
            got.append(chunk, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_TRUE(WriteFully(p[1], big.data(), big.size()));
    close(p[1]);
    reader.join();
    close(p[0]);
    EXPECT_EQ(got.size(), big.size());

    // The sleep lasts its whole time.
    const auto start = std::chrono::steady_clock::now();
    SleepMs(60);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

TEST(Io, ReadsAtAnOffsetAndSmallFilesWhole) {
    TempDir t;
    const std::string path = t.path + "/f";
    std::string text;
    for (int i = 0; i < 3000; ++i) text += std::to_string(i) + ",";  // beyond one 4 KiB block
    std::ofstream(path, std::ios::binary) << text;
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, &size);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(size, text.size());
    char buf[8];
    EXPECT_EQ(ReadFullyAt(fd, 10, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), text.substr(10, 5));
    EXPECT_EQ(ReadFullyAt(fd, size - 3, buf, 8), 3);  // short only at the end
    EXPECT_EQ(ReadFully(fd, buf, 4), 4);              // the file position stayed at 0
    EXPECT_EQ(std::string(buf, 4), "0,1,");
    close(fd);

    std::string whole;
    ASSERT_TRUE(ReadSmallFile(path, whole));
    EXPECT_EQ(whole, text);
    EXPECT_FALSE(ReadSmallFile(t.path, whole));  // a directory is not a file to read
    EXPECT_FALSE(ReadSmallFile(t.path + "/none", whole));
    EXPECT_FALSE(ReadSmallFile("", whole));
    EXPECT_LT(OpenRegularFile(t.path), 0);

    WriteTextFileOrStop(path, "short\n");  // an existing file is emptied first
    EXPECT_EQ(zk::test::ReadFile(path), "short\n");
}

TEST(Io, CreatesExclusivelyAndUniquely) {
    TempDir t;
    const std::string path = t.path + "/probe";
    int fd = CreateExclusive(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_LT(CreateExclusive(path), 0);
    EXPECT_EQ(errno, EEXIST);
    // A symbolic link in the name's place is not followed, even to a missing target.
    ASSERT_EQ(symlink((t.path + "/target").c_str(), (t.path + "/link").c_str()), 0);
    EXPECT_LT(CreateExclusive(t.path + "/link"), 0);
    struct stat st;
    EXPECT_NE(stat((t.path + "/target").c_str(), &st), 0);

    std::string unique = path;
    fd = CreateUnique(unique);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(unique.size(), path.size() + 6);
    EXPECT_EQ(unique.compare(0, path.size(), path), 0);
    EXPECT_EQ(stat(unique.c_str(), &st), 0);

    EXPECT_TRUE(MakeDir(t.path + "/d"));
    EXPECT_FALSE(MakeDir(t.path + "/d"));    // exists
    EXPECT_FALSE(MakeDir(t.path + "/x/y"));  // one level only
    EXPECT_FALSE(MakeDir(""));
}

TEST(Io, PrivateDirectoryIsMadeAndRemovedWithWhatIsInIt) {
    TempDir t;
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", (t.path + "/").c_str(), 1);
    const std::string dir = MakePrivateDir("view-");
    if (saved)
        setenv("TMPDIR", savedValue.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.compare(0, t.path.size() + 6, t.path + "/view-"), 0) << dir;
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(dir + "/A.TXT") << "a";
    std::ofstream(dir + "/B.TXT") << "b";
    EXPECT_EQ(RemovePrivateDir(dir), 0);
    EXPECT_NE(stat(dir.c_str(), &st), 0);
    // Failure is reported, not hidden.
    EXPECT_EQ(RemovePrivateDir(dir), ENOENT);
}

// Runs work in a child whose TMPDIR is dir and which then ends with a stop (error 6); the
// names left in dir afterwards.
std::vector<std::string> LeftAfterAStop(const TempDir& dir, const std::function<void()>& work) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("TMPDIR", dir.path.c_str(), 1);
        work();
        char buf[4];
        ReadOrStop(-1, buf, sizeof buf, "X");
        _exit(91);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 6) << status;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        left.push_back(e.path().filename().string());
    return left;
}

// A stop (exit) while a private directory exists takes it along, with every file in it, even
// more than one listing of the directory holds at a time.
TEST(Io, PrivateDirectoryGoesWhenAStopEndsTheProgram) {
    TempDir t;
    const std::vector<std::string> left = LeftAfterAStop(t, [] {
        const std::string dir = MakePrivateDir("view-");
        if (dir.empty()) _exit(90);
        for (int i = 0; i < 300; ++i)
            std::ofstream(dir + "/MEMBER-WITH-A-LONGER-NAME." + std::to_string(i)) << i;
    });
    EXPECT_TRUE(left.empty()) << left.size() << " left, first " << left[0];
}

// However many private directories there are, each is recorded: a stop takes every one along,
// also after one in the middle was removed, and the one removed is not erased again (a new
// directory of the same name would otherwise go too).
TEST(Io, EveryPrivateDirectoryGoesWhenAStopEndsTheProgram) {
    TempDir t;
    const std::vector<std::string> left = LeftAfterAStop(t, [] {
        std::vector<std::string> dirs;
        for (int i = 0; i < 12; ++i) {
            dirs.push_back(MakePrivateDir("level-"));
            if (dirs.back().empty()) _exit(90);
            std::ofstream(dirs.back() + "/INNER.ARC") << i;
        }
        if (RemovePrivateDir(dirs[5]) != 0) _exit(92);
        // The name of the one removed is taken by a directory that is none of the program's.
        if (mkdir(dirs[5].c_str(), 0700) != 0) _exit(93);
        std::ofstream(dirs[5] + "/KEEP") << "k";
    });
    ASSERT_EQ(left.size(), 1u) << left[0];
    EXPECT_TRUE(std::filesystem::exists(t.path + "/" + left[0] + "/KEEP"));
}

// Each stop ends the program with the run-time error number as its exit code.
TEST(IoDeathTest, FailuresStopWithTheRuntimeErrorNumber) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char buf[4];
    EXPECT_EXIT(ReadOrStop(-1, buf, sizeof buf, "X"), testing::ExitedWithCode(6), "");
    EXPECT_EXIT(ReadAtOrStop(-1, 0, buf, sizeof buf, "X"), testing::ExitedWithCode(6), "");
    EXPECT_EXIT(CloseOrStop(-1, "X"), testing::ExitedWithCode(6), "");
    // A file missing from its directory is "file not found"; a directory that is not there
    // (also the one a file should be in) is "path not found".
    EXPECT_EXIT(EraseOrStop("/tmp/zk-nonexistent-file"), testing::ExitedWithCode(2), "");
    EXPECT_EXIT(EraseOrStop("zk-nonexistent-file"), testing::ExitedWithCode(2), "");
    EXPECT_EXIT(EraseOrStop("/nonexistent-dir/X"), testing::ExitedWithCode(3), "");
    EXPECT_EXIT(EraseOrStop("/etc/passwd/X"), testing::ExitedWithCode(3), "");
    EXPECT_EXIT(ChangeDirOrStop("/nonexistent-dir", "X"), testing::ExitedWithCode(3), "");
    EXPECT_EXIT(ChangeDirOrStop("", "X"), testing::ExitedWithCode(3), "");
    EXPECT_EXIT(WriteTextFileOrStop("/nonexistent-dir/X", "x"), testing::ExitedWithCode(3), "");
    EXPECT_EXIT(WriteTextFileOrStop("/nonexistent-dir/sub/X", "x"), testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zk::platform
