// Completing a destination to an absolute path, and proving a directory writable without
// harming what it holds.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "settings/destination.h"
#include "support.h"

namespace zk {
namespace {

// One row of the table below. The home directory is no field here, because the loop passes "/h/me"
// for every row.
struct NormCase {
    const char* candidate;
    const char* startDir;
    const char* expected;
};

TEST(NormaliseDestination, CompletesAndFolds) {
    // The rows pin three rules. An empty candidate gives the start directory itself; "." , ".."
    // and doubled or trailing slashes are folded, and ".." at the root stays there, so
    // "/a/b/../../.." ends as "/". A tilde stands for home only as the whole first component:
    // "~/arc/../out" becomes "/h/me/out", while "~other" and "a~/b" are plain names below the
    // start directory.
    const NormCase cases[] = {
        {"", "/home/u", "/home/u"},
        {"", "/", "/"},
        {"/tmp/", "/home/u", "/tmp"},
        {"/", "/home/u", "/"},
        {"//", "/home/u", "/"},
        {"out", "/home/u", "/home/u/out"},
        {"out", "/", "/out"},
        {"a", "/home/u", "/home/u/a"},  // one character: relative like any other name
        {"./a/./b/", "/home/u", "/home/u/a/b"},
        {"../x", "/home/u", "/home/x"},
        {"/a/b/../../..", "/home/u", "/"},
        {"/a//b///c", "/home/u", "/a/b/c"},
        {"~", "/work", "/h/me"},
        {"~/", "/work", "/h/me"},
        {"~/arc/../out", "/work", "/h/me/out"},
        {"~other", "/work", "/work/~other"},
        {"a~/b", "/work", "/work/a~/b"},
        {"my dir/sub dir", "/home/u", "/home/u/my dir/sub dir"},
        {"caf\xc3\xa9", "/home/u", "/home/u/caf\xc3\xa9"},
    };
    for (const NormCase& c : cases)
        EXPECT_EQ(NormaliseDestination(c.candidate, c.startDir, "/h/me"), c.expected)
            << "candidate \"" << c.candidate << "\" from " << c.startDir;
}

TEST(NormaliseDestination, NoHomeLeavesTildeAsAName) {
    // An empty home argument switches the tilde's meaning off, so it is completed like any other
    // relative name.
    EXPECT_EQ(NormaliseDestination("~/x", "/work", ""), "/work/~/x");
}

TEST(NormaliseDestination, LongPathIsKeptWhole) {
    // Forty components make 470 characters (10 of 11 and 30 of 12); the slash added in the call
    // must be the only thing dropped.
    std::string longPath;
    for (int i = 0; i < 40; ++i) longPath += "/component" + std::to_string(i);
    EXPECT_EQ(NormaliseDestination(longPath + "/", "/", ""), longPath);
}

class ProbeTest : public ::testing::Test {
  protected:
    zk::test::TempDir scratch{"/tmp/zkprobe."};
    // Initialised from scratch, so it has to stay declared after it.
    std::string dir = scratch.string();

    // Lists the names in dir, hidden ones included, so a leftover starting with a dot shows too. A
    // set makes the comparison independent of the order readdir returns.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
        return names;
    }
    static std::string Read(const std::string& path) { return zk::test::ReadFile(path); }
};

TEST_F(ProbeTest, WritableDirectoryLeavesNothingBehind) {
    EXPECT_TRUE(ProbeDirectory(dir));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(ProbeTest, NamesAreMatchedWithoutCase) {
    ASSERT_EQ(mkdir((dir + "/Out").c_str(), 0755), 0);
    EXPECT_TRUE(ProbeDirectory(dir + "/OUT"));
    // A probe that created its own "OUT" beside "Out" would show up here as a second name.
    EXPECT_EQ(Entries(), std::set<std::string>{"Out"});
}

TEST_F(ProbeTest, FailsWhereNoFileCanBeCreated) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before any probe runs.
    std::ofstream(dir + "/plain") << "data";
    for (const std::string& bad : {dir + "/missing", dir + "/missing/deeper", dir + "/plain",
                                   std::string("/proc/zk-no-such"), std::string("/sys")})
        EXPECT_FALSE(ProbeDirectory(bad)) << bad;
    // Also proves that the probe did not create "missing" on its way to failing.
    EXPECT_EQ(Entries(), std::set<std::string>{"plain"});
    EXPECT_EQ(Read(dir + "/plain"), "data");
}

TEST_F(ProbeTest, ExistingProbeNameIsLeftAsItWas) {
    // A file with content, read-only; a dangling link; a directory: each must survive.
    const std::string probe = dir + "/Files.$$$";
    struct Setup {
        const char* what;
        void (*make)(const std::string&);
    };
    const Setup setups[] = {
        {"file",
         [](const std::string& p) {
             std::ofstream(p) << "precious";
             chmod(p.c_str(), 0444);
         }},
        {"dangling link",
         [](const std::string& p) { ASSERT_EQ(symlink("/nonexistent/target", p.c_str()), 0); }},
        {"directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.what);
        s.make(probe);
        struct stat before {};
        // lstat looks at the link itself; stat would follow the dangling one and fail.
        ASSERT_EQ(lstat(probe.c_str(), &before), 0);
        EXPECT_TRUE(ProbeDirectory(dir));
        struct stat after {};
        ASSERT_EQ(lstat(probe.c_str(), &after), 0);
        // Inode, mode, size and modification time together tell an untouched entry from one that
        // was replaced, truncated or rewritten.
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_mode, after.st_mode);
        EXPECT_EQ(before.st_size, after.st_size);
        EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
        EXPECT_EQ(Entries(), std::set<std::string>{"Files.$$$"});
        if (std::string(s.what) == "file") {
            EXPECT_EQ(Read(probe), "precious");
        }
        // Frees the name for the next setup, since symlink and mkdir fail when it already exists.
        zk::test::RemoveTree(probe);
    }
}

TEST_F(ProbeTest, ReadOnlyDirectoryFailsEvenWithProbeNameTaken) {
    // Run as an ordinary user (root writes into read-only directories). With the name taken,
    // the unique fallback is what must fail.
    const std::string ro = dir + "/ro";
    // The child may drop to uid 65534 and must still be able to pass through the scratch directory
    // to reach ro.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    std::ofstream(ro + "/Files.$$$") << "x";
    for (bool taken : {false, true}) {
        if (!taken)
            unlink((ro + "/Files.$$$").c_str());
        else
            std::ofstream(ro + "/Files.$$$") << "x";
        // Comes after the name is made or removed, as both need write permission on the directory.
        ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
        // Giving up root cannot be undone, so it happens in a child and the test process keeps its
        // rights.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The group goes first, because after setuid the process may no longer change it. Exit
            // status 2 means the rights could not be dropped, 1 that the probe wrongly succeeded,
            // 0 that it failed as expected.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            _exit(ProbeDirectory(ro) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << (taken ? "name taken" : "name free");
        // Gives write permission back, which the next round needs to create the file again.
        ASSERT_EQ(chmod(ro.c_str(), 0755), 0);
        DIR* d = opendir(ro.c_str());
        int count = 0;
        while (dirent* e = readdir(d)) count += e->d_name[0] != '.';
        closedir(d);
        EXPECT_EQ(count, taken ? 1 : 0);
    }
}

}  // namespace
}  // namespace zk
