// Files and directories the shell is pointed at, end to end: names matched as typed first,
// files that are not archives, directories that have gone away.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "shell_fixture.h"
#include "support.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;
using zk::test::MainScreenUp;
using zk::test::ShellOptions;

namespace {

struct Scratch {
    zk::test::TempDir dir{"zk-paths-"};
};

// An archive of one stored member of the given name and text.
void WriteArchive(const fs::path& file, const std::string& member, const std::string& text) {
    zk::test::WriteFile(file, zk::test::ArcArchive({{.name = member, .data = text}}));
}

TEST(Paths, TheFileNamedIsOpenedWhenAnotherDiffersOnlyInCase) {
    Scratch s;
    WriteArchive(s.dir / "foo.arc", "LOWER.TXT", "lower");
    WriteArchive(s.dir / "FOO.ARC", "UPPER.TXT", "upper");
    // A processor that notes its arguments, one a line.
    const fs::path args = s.dir / "args.txt";
    fs::create_directories(s.dir / "bin");
    std::ofstream(s.dir / "bin" / "pkxarc")
        << "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > '" << args.string() << "'\n";
    fs::permissions(s.dir / "bin" / "pkxarc", fs::perms::owner_all);
    std::ofstream(s.dir / "ZLK.CNF") << (s.dir / "bin").string() << "\n2\n"
                                     << s.dir.string() << "\n";
    struct Case {
        const char* param;
        const char* member;  // the member the catalog must show
        const char* file;    // the file the processor must be given
    } cases[] = {
        {"foo.arc", "LOWER.TXT", "foo.arc"},
        {"FOO.ARC", "UPPER.TXT", "FOO.ARC"},
        {"foo", "LOWER.TXT", "foo.arc"},
        {"FOO", "UPPER.TXT", "FOO.ARC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        Term t(ShellOptions(s.dir, {c.param}));
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        EXPECT_TRUE(t.WaitForText(2, c.member)) << t.Dump();
        EXPECT_EQ(t.TextAt(4, 75, 4), " FOO") << t.Dump();  // shown in upper case either way
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
        t.SendKey("f");
        ASSERT_TRUE(t.WaitForScreenContains("Press any key")) << t.Dump();
        // The archive is the first argument that is not an option.
        std::istringstream list(zk::test::ReadFile(args));
        std::string first;
        while (std::getline(list, first) && !first.empty() && first[0] == '-') {}
        EXPECT_EQ(first, c.file) << zk::test::ReadFile(args);
        t.SendKey("x");
        ASSERT_TRUE(t.WaitForText(22, "Commands:")) << t.Dump();
        t.SendKey("Alt-X");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
        fs::remove(args);
    }
}

TEST(Paths, ASocketOrADeviceAsTheArchiveIsRefused) {
    struct Case {
        const char* what;
        std::function<bool(const fs::path&)> make;
    } cases[] = {
        {"socket",
         [](const fs::path& p) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             p.string().copy(a.sun_path, sizeof a.sun_path - 1);
             const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
             if (fd >= 0) close(fd);
             return ok;
         }},
        {"character device",
         [](const fs::path& p) { return symlink("/dev/zero", p.c_str()) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        ASSERT_TRUE(c.make(s.dir / "ODD.ARC"));
        Term t(ShellOptions(s.dir, {"odd"}));
        ASSERT_TRUE(t.WaitForScreenContains("ABORT: Cannot open archvie file: ODD.ARC", 3000))
            << t.Dump();
        EXPECT_EQ(t.WaitExit(3000), 1) << t.Dump();
    }
}

TEST(Paths, AFifoAsTheArchiveIsRefusedAtOnce) {
    // Opening a FIFO waits for a writer that never comes; from the command line and from
    // the picker alike it is no archive file.
    for (bool picked : {false, true}) {
        SCOPED_TRACE(picked ? "picker" : "command line");
        Scratch s;
        ASSERT_EQ(mkfifo((s.dir / "PIPE.ARC").c_str(), 0644), 0);
        Term t(ShellOptions(
            s.dir, picked ? std::vector<std::string>{} : std::vector<std::string>{"pipe"}));
        if (picked) {
            ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(4, 71, 8) == "PIPE    "; })) << t.Dump();
            t.SendKey("Enter");
        }
        ASSERT_TRUE(t.WaitForScreenContains("ABORT: Cannot open archvie file: PIPE.ARC", 3000))
            << t.Dump();
        EXPECT_EQ(t.WaitExit(3000), 1) << t.Dump();
    }
}

TEST(Paths, AStartDirectoryThatWasRemovedStopsWithPathNotFound) {
    Scratch s;
    WriteArchive(s.dir / "A.ARC", "ONE.TXT", "one");
    const fs::path gone = s.dir / "gone";
    fs::create_directories(gone);
    Options o = ShellOptions(s.dir, {});
    // The shell starts in a directory that no longer exists.
    o.argv = {"/bin/sh",
              "-c",
              "cd \"$1\" && rmdir \"$1\" && exec \"$2\" \"$3\"",
              "sh",
              gone.string(),
              ZK_BIN_DIR "/zelkovan",
              (s.dir / "A.ARC").string()};
    Term t(o);
    EXPECT_EQ(t.WaitExit(), 3) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("Runtime error 3")) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("ONE.TXT")) << t.Dump();
    EXPECT_TRUE(t.CursorVisible());
}

TEST(Paths, StayingInADestinationThatWasRemovedStopsWithPathNotFound) {
    Scratch s;
    WriteArchive(s.dir / "A.ARC", "ONE.TXT", "one");
    const fs::path out = s.dir / "out";
    fs::create_directories(out);
    std::ofstream(s.dir / "ZLK.CNF") << ZK_BIN_DIR "\n2\n" << out.string() << "\n";
    Options o = ShellOptions(s.dir, {"A"});
    o.env["ZELKOVAN_CWD_FILE"] = (s.dir / "cwd.txt").string();
    Term t(o);
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("f");
    ASSERT_TRUE(t.WaitForScreenContains("Press any key")) << t.Dump();
    t.SendKey("x");
    ASSERT_TRUE(t.WaitForText(22, "Commands:")) << t.Dump();
    fs::remove_all(out);
    t.SendKey("Alt-X");
    ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
    t.SendKey("y");
    EXPECT_EQ(t.WaitExit(), 3) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("Runtime error 3")) << t.Dump();
    EXPECT_FALSE(fs::exists(s.dir / "cwd.txt"));
    // The line is written on the normal screen, after the program's screen is gone, in the
    // terminal's own colours.
    EXPECT_FALSE(t.AltScreen());
    const std::string& written = t.Output();
    const size_t left = written.rfind("\x1b[?1049l\x1b[0m");
    ASSERT_NE(left, std::string::npos);
    EXPECT_LT(left, written.rfind("Runtime error 3"));
}

}  // namespace
