// The configuration and the header reader on the real program: the ABORT messages,
// the missing-processor report, and a processor found beside the program with no
// configuration at all. Each case runs a copy of the program in a directory of its own, so
// that what lies beside it is only what the case puts there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "support.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using harness::Options;
using harness::Term;
using test::WriteFile;

class CatalogE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "p1");
        fs::create_directories(root_ / "p2");
        fs::copy_file(ZK_BIN_DIR "/zelkovan", root_ / "bin/zelkovan");
        fs::permissions(root_ / "bin/zelkovan", fs::perms::owner_all);
    }

    // A stand-in processor: the shell only looks for it here.
    void MakeProcessor(const fs::path& path) {
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    Options Run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        Options o;
        o.argv = {(root_ / "bin/zelkovan").string()};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        // A PATH of the test's own, so that a processor installed on this machine is not found.
        o.env = {{"PATH", (root_ / "p1").string() + "::" + (root_ / "p2").string()}};
        for (auto& [k, v] : env) o.env[k] = v;
        o.unset = {"ZLK"};
        o.cwd = (root_ / "work").string();
        return o;
    }
    // Waits for the ABORT line and the exit; returns it without its trailing blanks. It is
    // the last word on the normal screen, which the test terminal started with blank.
    static std::string AbortLine(Term& t) {
        EXPECT_TRUE(t.WaitForText(1, "ABORT: ")) << t.Dump();
        EXPECT_EQ(t.WaitExit(), 1);
        EXPECT_FALSE(t.AltScreen());
        std::string row = t.RowText(1);
        row.erase(row.find_last_not_of(' ') + 1);
        return row;
    }

    test::TempDir root_{"/tmp/zkc"};  // short, so the report's path line fits one row
};

TEST_F(CatalogE2e, NamedConfigFileMissing) {
    Term t(Run({"ANY"}, {{"ZLK", "/nonexistent/cfg/zlk.cnf"}}));
    EXPECT_EQ(AbortLine(t), "ABORT: The config file: /NONEXISTENT/CFG/ZLK.CNF was not found...");
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(t.RowText(r), std::string(80, ' ')) << r;
}

// What is not a regular file is no configuration: a FIFO with no writer is refused at once,
// not waited on (start-up would hang with the keyboard already raw), and so is a directory.
TEST_F(CatalogE2e, NamedConfigFileThatIsNoRegularFile) {
    ASSERT_EQ(mkfifo((root_ / "fifo.cnf").c_str(), 0644), 0);
    fs::create_directories(root_ / "dir.cnf");
    for (const char* name : {"fifo.cnf", "dir.cnf"}) {
        SCOPED_TRACE(name);
        const std::string path = (root_ / name).string();
        std::string upper = path;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Term t(Run({"ANY"}, {{"ZLK", path}}));
        EXPECT_EQ(AbortLine(t), "ABORT: The config file: " + upper + " was not found...");
    }
}

TEST_F(CatalogE2e, ProcessorMissing) {
    // Whatever the terminal showed before stays: the report is written below it.
    Options o = Run({"ANY"});
    std::string program = o.argv[0];
    o.argv = {"/bin/sh", "-c",
              "printf 'shell prompt line 1\\nshell prompt line 2\\n'; exec \"$0\" ANY", program};
    Term t(o);
    const std::string work = (root_ / "work").string();
    const std::string last =
        "Current Drive\\Dir\\Name of the Arc Processor = " + work + "/PKXARC.???";
    ASSERT_TRUE(t.WaitForScreenContains(last)) << t.Dump();
    EXPECT_EQ(t.WaitExit(), 1);
    // After the design's lines, every place looked at, in order (PATH's empty entry is none).
    const std::vector<std::string> expected = {
        "Error - There has been a problem trying to find the Archive Extracting",
        "        program.  Edit lines 1 and 2 of ZLK.CNF.  If no configuration",
        "        was specified with either SET ZLK=drive\\dir\\ZLK.CNF or in the",
        "        command line such as ZLK drive\\dir\\ZLK.CNF -OR- line 2 of the",
        "        ZLK.CNF was not a 1 or a 2, then the program will expect to find",
        "        PKXARC on the current logged drive\\directory.",
        "",
        last,
        "",
        "Looked for PKXARC (file pkxarc, any case) in these directories, in order:",
        "        " + work,
        "        " + (root_ / "bin").string(),
        "        " + (root_ / "p1").string(),
        "        " + (root_ / "p2").string(),
        "",
    };
    // The report starts on the row where it begins and runs on line by line.
    int first = 0;
    for (int r = 1; r <= 25 && !first; ++r)
        if (t.RowText(r).rfind("Error - ", 0) == 0) first = r;
    ASSERT_EQ(first, 3) << t.Dump();
    EXPECT_EQ(t.RowText(1).substr(0, 19), "shell prompt line 1") << t.Dump();
    EXPECT_EQ(t.RowText(2).substr(0, 19), "shell prompt line 2") << t.Dump();
    for (size_t i = 0; i < expected.size() && first + static_cast<int>(i) <= 25; ++i) {
        std::string row = t.RowText(first + static_cast<int>(i));
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, expected[i]) << "row " << first + i;
    }
}

TEST_F(CatalogE2e, ProcessorMissingWithConfigFile) {
    // The report's last line names the place searched: the configured directory, in upper
    // case, or the current directory when line 1 is empty.
    const std::string work = (root_ / "work").string();
    struct Case {
        std::string config, path;
    } cases[] = {
        {"/nonexistent/arc\n1\n", "/NONEXISTENT/ARC/ARCE.???"},
        {"\n2\n", work + "/PKXARC.???"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        WriteFile(root_ / "work/ZLK.CNF", c.config);
        Term t(Run({"ANY"}));
        const std::string last = "Current Drive\\Dir\\Name of the Arc Processor = " + c.path;
        EXPECT_TRUE(t.WaitForScreenContains(last)) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("Error - There has been a problem")) << t.Dump();
        EXPECT_EQ(t.WaitExit(), 1);
    }
}

TEST_F(CatalogE2e, ProcessorFoundBesideTheProgram) {
    MakeProcessor(root_ / "bin/pkxarc");
    fs::copy_file(ZK_CATALOG_FIXTURES "/small.arc", root_ / "work/small.arc");
    Term t(Run({"small"}));
    ASSERT_TRUE(t.WaitForText(17, "PKXARC")) << t.Dump();
    EXPECT_EQ(t.TextAt(2, 1, 59), " empty.dat            0   Stored         0    0%  09-Jan-00");
    EXPECT_EQ(t.TextAt(5, 1, 59), " readme.doc        1920  Crunched      206   90%  05-Mar-91");
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST_F(CatalogE2e, ProcessorFoundOnPathInOrder) {
    // Each stand-in says where it lies when it runs (E, then F to extract to a file).
    fs::copy_file(ZK_CATALOG_FIXTURES "/small.arc", root_ / "work/small.arc");
    struct Case {
        const char* what;
        std::string config;                    // ZLK.CNF; empty: none
        std::vector<std::string> executables;  // under root_, each saying its own path
        std::vector<std::string> others;       // present but not executable
        std::string ran, panel;
    } cases[] = {
        {"the current directory first",
         "",
         {"work/pkxarc", "bin/pkxarc", "p1/pkxarc"},
         {},
         "work/pkxarc",
         "PKXARC"},
        {"then beside the program", "", {"bin/pkxarc", "p1/pkxarc"}, {}, "bin/pkxarc", "PKXARC"},
        {"then PATH, in any case, only what can run",
         "",
         {"p2/PkXaRc"},
         {"p1/pkxarc"},
         "p2/PkXaRc",
         "PKXARC"},
        {"line 1 empty in a file: ARCE on PATH",
         "\n1\n",
         {"p2/arce", "p1/pkxarc"},
         {},
         "p2/arce",
         "ARCE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* d : {"work", "bin", "p1", "p2"})
            for (const char* n : {"pkxarc", "arce", "PkXaRc", "zlk.cnf"}) fs::remove(root_ / d / n);
        if (!c.config.empty()) WriteFile(root_ / "work/zlk.cnf", c.config);
        for (const std::string& e : c.executables) {
            WriteFile(root_ / e, "#!/bin/sh\necho ran " + e + "\n");
            fs::permissions(root_ / e, fs::perms::owner_all);
        }
        for (const std::string& e : c.others)
            WriteFile(root_ / e, "#!/bin/sh\necho ran " + e + "\n");
        Term t(Run({"small"}));
        ASSERT_TRUE(t.WaitForText(17, c.panel)) << t.Dump();
        t.SendKey("e");
        ASSERT_TRUE(t.WaitForScreenContains("F")) << t.Dump();
        t.SendKey("f");
        ASSERT_TRUE(t.WaitForScreenContains("Press any key")) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("ran " + c.ran)) << t.Dump();
        t.SendKey("x");
        ASSERT_TRUE(t.WaitForText(17, c.panel)) << t.Dump();
        t.SendKey("Alt-X");
        EXPECT_EQ(t.WaitExit(), 0);
    }
}

TEST_F(CatalogE2e, ConfigFileChoosesArce) {
    fs::create_directories(root_ / "tools");
    MakeProcessor(root_ / "tools/arce");
    fs::copy_file(ZK_CATALOG_FIXTURES "/small.arc", root_ / "work/small.arc");
    // Written on Linux: LF line ends. Line 1 is upper-cased and still finds tools/arce.
    WriteFile(root_ / "work/zlk.cnf", (root_ / "tools").string() + " ; processor\n1\n\n");
    Term t(Run({"small"}));
    ASSERT_TRUE(t.WaitForText(17, "ARCE")) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST_F(CatalogE2e, ConfigFileWithoutDirectoryFindsProcessorBesideTheProgram) {
    MakeProcessor(root_ / "bin/arce");
    fs::copy_file(ZK_CATALOG_FIXTURES "/small.arc", root_ / "work/small.arc");
    WriteFile(root_ / "work/zlk.cnf", "\n1\n");
    Term t(Run({"small"}));
    ASSERT_TRUE(t.WaitForText(17, "ARCE")) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST_F(CatalogE2e, ReaderFailures) {
    MakeProcessor(root_ / "bin/pkxarc");
    std::string type12("\x1a\x0cNEW.XYZ\0\0\0\0\0\0", 15);
    type12 += std::string(14, '\0');
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;  // empty: a directory
        std::string line;
    } cases[] = {
        {"text file", "BAD.ARC", "hello\n", "ABORT: BAD.ARC is not an archive, or is out of sync."},
        {"unknown type", "NEW.ARC", type12,
         "ABORT: I dont know how to handle file NEW.XYZ       in archive NEW.ARC"},
        {"cannot be opened", "DIR.ARC", "", "ABORT: Cannot open archvie file: DIR.ARC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes.empty())
            fs::create_directories(root_ / "work" / c.file);
        else
            WriteFile(root_ / "work" / c.file, c.bytes);
        Term t(Run({std::string(c.file).substr(0, 3)}));
        EXPECT_EQ(AbortLine(t), c.line);
    }
}

TEST_F(CatalogE2e, EmptyArchiveIsNoError) {
    MakeProcessor(root_ / "bin/pkxarc");
    WriteFile(root_ / "work/EMPTY.ARC", "");
    Term t(Run({"empty"}));
    ASSERT_TRUE(t.WaitForText(17, "PKXARC")) << t.Dump();
    EXPECT_FALSE(t.ScreenContains("ABORT"));
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0);
}

}  // namespace
}  // namespace zk
