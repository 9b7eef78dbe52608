// Configuration: the environment walk, the file's lines and values, finding the processor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/files.h"
#include "settings/config.h"
#include "support.h"

// POSIX leaves it to the program to declare this; the test of the configuration file search walks
// it to find the ZLK variables.
extern char** environ;

namespace zk {
namespace {

// The expectation reports an unreadable sample here, before its empty text can be taken for an
// empty configuration.
std::string SampleConfig() {
    const std::string text = test::ReadFile(ZK_DOCS_DIR "/zlk.cnf.example");
    EXPECT_FALSE(text.empty());
    return text;
}

namespace fs = std::filesystem;

// The whole value must be a number, decimal or hexadecimal after $, with an optional sign; one
// stray character makes it 0. Larger and negative numbers keep their low byte: 300 - 256 = 44, and
// -$10 is -16, which is F0h. The twenty nines are one less than a multiple of 256, hence 255.
TEST(Config, ColorValues) {
    struct Case {
        const char* value;
        int color;
    } cases[] = {
        {"$1F", 0x1F},
        {"$1f", 0x1F},
        {"112", 0x70},
        {"$70", 0x70},
        {"+7", 7},
        {"007", 7},
        {"x", 0},
        {"", 0},
        {"$", 0},
        {"+", 0},
        {"-", 0},
        {"1x", 0},
        {"$1G", 0},
        {"7\t", 0},
        {"1 2", 0},
        {"0x1F", 0},
        // Out of 0..255: the low byte, as a byte variable holds it.
        {"255", 255},
        {"256", 0},
        {"300", 44},
        {"-1", 255},
        {"-$10", 0xF0},
        {"99999999999999999999", 255},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColor(c.value), c.color) << '"' << c.value << '"';
}

TEST(Config, EnvironmentWalk) {
    struct Case {
        std::vector<const char*> env;
        const char* path;
    } cases[] = {
        {{"PATH=/bin", "ZLK=/cfg/my.cnf", "HOME=/root"}, "/CFG/MY.CNF"},
        {{"ZLKX=abc"}, "=ABC"},  // any name beginning with ZLK; the value from the fifth char
        {{"ZLK=/a.cnf", "PATH=/bin", "ZLK=/b.cnf"}, "/B.CNF"},  // the last one wins
        {{"zlk=/a.cnf", "XZLK=/b"}, ""},  // compared case-sensitively, at the start
        {{"ZLK=/ä/x"}, "/ä/X"},           // only a-z are upper-cased
        {{}, ""},
    };
    for (Case& c : cases) {
        // The walk takes an array ended by a null pointer, like environ, so even the empty case
        // needs this entry.
        c.env.push_back(nullptr);
        EXPECT_EQ(ConfigPathFromEnvironment(c.env.data()), c.path);
    }
}

// Lines that are not comments count by position: processor directory, processor choice,
// destination, then eight colours. A missing line leaves its default, but an empty destination
// line gives an empty path, not the start directory. The directory is upper-cased and gets a final
// slash; the destination keeps its spelling. With $1F and 112 as the only colours, the first two
// become 1Fh and 70h and the other six stay at their defaults.
TEST(Config, FileLines) {
    Browse.StartDir = "/start";
    struct Case {
        const char* what;
        std::string text;
        std::string dir, processor, dest;
        std::vector<int> colors;  // Label List Normal Bar Heading Frame Box Prompt
    } cases[] = {
        {"CR LF lines",
         "/opt/arc\r\n1\r\n/tmp/out\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n",
         "/OPT/ARC/",
         "ARCE",
         "/tmp/out",
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"LF lines, no final line end",
         "/opt/arc/\n2\n/tmp\n$1F\n112\n",
         "/OPT/ARC/",
         "PKXARC",
         "/tmp",
         {0x1F, 0x70, 7, 0x70, 0x70, 7, 7, 0x70}},
        {"comments do not count, an empty line does",
         "; first\n/x ; the processor\n;\n\n; between\n\n$1e\n;last",
         "/X/",
         "PKXARC",
         "",
         {0x1E, 7, 7, 0x70, 0x70, 7, 7, 0x70}},
        {"value before the first blank",
         "/a b\n1 ARCE please\n/d e\n7 x\n",
         "/A/",
         "ARCE",
         "/d",
         {7, 7, 7, 0x70, 0x70, 7, 7, 0x70}},
        {"processor choice other than 1",
         "\n ARCE\n",
         "",
         "PKXARC",
         "/start",
         {7, 7, 7, 0x70, 0x70, 7, 7, 0x70}},
        {"root stays, line 12 on ignored",
         "/\nARCE\n\n1\n1\n1\n1\n1\n1\n1\n1\n1\n1\n",
         "/",
         "PKXARC",
         "",
         {1, 1, 1, 1, 1, 1, 1, 1}},
        {"Ctrl-Z ends the file",
         "/p\n1\x1a\n$20\n",
         "/P/",
         "ARCE",
         "/start",
         {7, 7, 7, 0x70, 0x70, 7, 7, 0x70}},
        {"empty file", "", "", "PKXARC", "/start", {7, 7, 7, 0x70, 0x70, 7, 7, 0x70}},
        // The annotated sample that is installed says it holds the defaults: it must.
        {"the installed sample",
         SampleConfig(),
         "",
         "PKXARC",
         "",
         {7, 7, 7, 0x70, 0x70, 7, 7, 0x70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Config.LabelColor = 0x55;  // a stale value must not survive
        ApplyConfigText(c.text);
        EXPECT_EQ(Config.ProcessorDir, c.dir);
        EXPECT_EQ(Config.ProcessorPath, c.processor);
        EXPECT_EQ(Dest.DestPath, c.dest);
        std::vector<int> got = {Config.LabelColor, Config.ListColor,    Config.NormalColor,
                                Config.BarColor,   Config.HeadingColor, Config.FrameColor,
                                Config.BoxColor,   Config.PromptColor};
        EXPECT_EQ(got, c.colors);
    }
}

// Gives each test its own directory as both the current directory and Browse.StartDir, so relative
// lookups and the default destination resolve there.
class ConfigFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_);
        Browse.StartDir = dir_.string();
    }
    // The current directory belongs to the whole process, so it is put back before the member dir_
    // is destroyed.
    void TearDown() override { fs::current_path(old_); }
    void Make(const std::string& name, bool executable = true, const std::string& text = "") {
        // The temporary stream closes at the end of this statement, so the mode is set on a
        // finished file.
        std::ofstream(dir_ / name) << text;
        chmod((dir_ / name).c_str(), executable ? 0755 : 0644);
    }
    fs::path old_;
    test::TempDir dir_{"zk_config_"};
};

TEST_F(ConfigFiles, FindProcessorExtensions) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> files;  // name, executable
        bool found;
        std::string path;
    } cases[] = {
        {"EXE before COM", {{"PKXARC.EXE", true}, {"PKXARC.COM", true}}, true, "PKXARC.EXE"},
        {"COM", {{"pkxarc.com", true}}, true, "PKXARC.COM"},
        {"the bare executable", {{"pkxarc", true}}, true, "PKXARC"},
        {"a file that cannot run does not count",
         {{"PKXARC.EXE", false}, {"pkxarc", true}},
         true,
         "PKXARC"},
        {"none", {{"pkxarc.txt", true}}, false, "D/PKXARC.???"},
        {"mixed case, found by listing the directory", {{"PkxArc.Com", true}}, true, "PKXARC.COM"},
        {"a directory of that name does not count",
         {{"PKXARC.EXE/", true}, {"Pkxarc", true}},
         true,
         "PKXARC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from an empty directory keeps one case's files from satisfying the next.
        fs::remove_all(dir_ / "d");
        fs::create_directories(dir_ / "d");
        for (const auto& [name, exe] : c.files) {
            // A trailing slash in the table asks for a directory instead of a file.
            if (name.back() == '/')
                fs::create_directories(dir_ / "d" / name);
            else
                Make("d/" + name, exe);
        }
        // Back to the bare name, so an extension found in the previous case cannot linger in the
        // result.
        Config.ProcessorPath = "PKXARC";
        EXPECT_EQ(FindProcessor("D/PKXARC"), c.found);
        EXPECT_EQ(Config.ProcessorPath, c.path);
    }
}

TEST_F(ConfigFiles, ReadConfigFindsProcessorUnderUpperCasedDirectory) {
    fs::create_directories(dir_ / "tools");
    Make("tools/arce");
    // Only two lines are written: the directory and choice 1, which selects ARCE. The destination
    // line is missing, so the start directory is expected below.
    Make("zlk.cnf", false, dir_.string() + "/tools\n1\n");
    // The file on disk is zlk.cnf in small letters, so opening it must also ignore case.
    ReadConfig(UpperCase((dir_ / "zlk.cnf").string()));
    // The name keeps its capitals for the status panel; the host file is what runs.
    EXPECT_EQ(Config.ProcessorPath, UpperCase(dir_.string()) + "/TOOLS/ARCE");
    EXPECT_EQ(ProcessorHostPath(), (dir_ / "tools/arce").string());
    EXPECT_EQ(Dest.DestPath, dir_.string());
}

TEST_F(ConfigFiles, DefaultsFindProcessorInCurrentDirectory) {
    Make("pkxarc");
    SetDefaults();
    // With the defaults only the program name is upper-cased; the directory keeps its spelling,
    // unlike one read from a configuration file.
    EXPECT_EQ(Config.ProcessorPath, dir_.string() + "/PKXARC");
    EXPECT_EQ(ProcessorHostPath(), (dir_ / "pkxarc").string());
    EXPECT_EQ(Config.ProcessorDir, "");
    EXPECT_EQ(Dest.DestPath, dir_.string());
    EXPECT_EQ(Config.BarColor, 0x70);
}

TEST_F(ConfigFiles, ConfigFileInCurrentDirectory) {
    std::vector<std::string> saved;
    // Names are collected first and removed afterwards, because unsetenv changes the very array
    // this loop walks. The three-letter prefix matches what the environment walk accepts, so a
    // variable such as ZLKX cannot disturb the search either.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 3) == "ZLK") saved.emplace_back(*e);
    for (const auto& s : saved) unsetenv(s.substr(0, s.find('=')).c_str());

    FindConfigFile();
    EXPECT_EQ(Config.ConfigPath, "");
    Make("Zlk.Cnf", false);
    FindConfigFile();
    EXPECT_EQ(Config.ConfigPath, "ZLK.CNF");
    setenv("ZLK", "/elsewhere/my.cnf", 1);
    FindConfigFile();
    EXPECT_EQ(Config.ConfigPath, "/ELSEWHERE/MY.CNF");  // the environment comes first
    unsetenv("ZLK");
    // putenv puts the given string itself into the environment, so each entry needs a copy that
    // outlives the vector and is not freed.
    for (const auto& s : saved) putenv(const_cast<char*>(strdup(s.c_str())));
}

TEST_F(ConfigFiles, MissingConfigFileAborts) {
    // This style runs the child by executing the test binary again instead of continuing from a
    // bare fork, which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // ReadConfig ends the process with status 1 when the file is missing, so the call has to run
    // in a child.
    EXPECT_EXIT(ReadConfig("/NONEXISTENT/ZLK.CNF"), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace zk
