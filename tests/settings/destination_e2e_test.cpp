// The destination dialogs end to end: the shell on a pseudo-terminal, its screen read back.
// Each case starts the shell with a destination in ZLK.CNF (or changes it with Alt-D) and
// walks through the questions, then checks the status panel and the disk.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "support.h"

namespace {

using zk::harness::Options;
using zk::harness::Term;

constexpr int kLabel = 0x1E, kNormal = 0x03;
constexpr const char* kCreate = "Unable to write to data path - Create a new one? (Y/N)";
constexpr const char* kDifferent = "Unable to create data path - Enter a different one? (Y/N)";
constexpr const char* kEnter = "Enter destination: (or ENTER for ";

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

using zk::test::ReadFile;

bool IsDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every name below dir whose name begins with "Files.$$$".
void FindProbes(const std::string& dir, std::vector<std::string>& found) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        if (name.rfind("Files.$$$", 0) == 0)
            found.push_back(path);
        else if (e->d_type == DT_DIR)
            FindProbes(path, found);
    }
    closedir(d);
}

// One step of a dialog: wait until a row shows a text, or send keys.
struct Step {
    enum Kind { Expect, Key, Text, Click } kind;
    int row = 0;
    std::string text;
    int col = 0;
};
Step Expect(int row, std::string text) { return {Step::Expect, row, std::move(text)}; }
Step Key(std::string name) { return {Step::Key, 0, std::move(name)}; }
Step Type(std::string text) { return {Step::Text, 0, std::move(text)}; }
// A left click on a cell, then a wheel notch there.
Step Click(int row, int col) { return {Step::Click, row, "", col}; }

class DestinationE2E : public ::testing::Test {
  protected:
    zk::test::TempDir scratch{"/tmp/z"};  // short, so the panel's 18 columns show whole paths
    std::string root =
        scratch.string();  // the start directory: ZLK.CNF, the archive and the processor live here

    void SetUp() override {
        chmod(root.c_str(), 0755);
        std::ofstream(root + "/ONE.ARC", std::ios::binary) << ReadFile(ZK_DEST_FIXTURES "/one.arc");
        std::ofstream(root + "/pkxarc") << "#!/bin/sh\nexit 0\n";
        chmod((root + "/pkxarc").c_str(), 0755);
    }

    // ZLK.CNF: processor in the current directory, PKXARC, the destination, distinct colours.
    void WriteConfig(const std::string& dest) {
        std::ofstream(root + "/ZLK.CNF") << "\n2\n"
                                         << dest << "\n$1E\n$02\n$03\n$4F\n$5A\n$06\n$31\n$2C\n";
    }

    Options Opts(bool asNobody = false) {
        Options o;
        if (asNobody) o.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        o.argv.push_back(ZK_BIN_DIR "/zelkovan");
        o.argv.push_back("one");
        o.cwd = root;
        o.unset = {"ZLK", "ZELKOVAN_CWD_FILE", "COLORTERM", "NO_COLOR"};
        o.env["HOME"] = root;
        return o;
    }

    static void Run(Term& t, const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            switch (s.kind) {
                case Step::Expect:
                    ASSERT_TRUE(t.WaitForText(s.row, s.text))
                        << "row " << s.row << " never showed \"" << s.text << "\"\n"
                        << t.Dump();
                    break;
                case Step::Key: t.SendKey(s.text); break;
                case Step::Text: t.SendText(s.text); break;
                case Step::Click:
                    t.Click(s.row, s.col);
                    t.Wheel(s.row, s.col, true);
                    break;
            }
        }
    }

    // The Destination field: the first 18 columns of what it shows.
    static std::string Field(const std::string& path) { return path.substr(0, 18); }

    // The panel shows dest; no probe is left anywhere under the start directory.
    // kept: a file of the probe's name that the test put there itself.
    void ExpectSettled(Term& t, const std::string& dest, const std::string& kept = "") {
        ASSERT_TRUE(t.WaitForText(14, Field(Upper(dest)))) << t.Dump();
        EXPECT_FALSE(t.ScreenContains("Unable")) << t.Dump();
        std::vector<std::string> probes;
        FindProbes(root, probes);
        std::erase(probes, kept);
        EXPECT_TRUE(probes.empty()) << probes.front();
    }
};

// The path in the first or second question stands on row 12 in the label colour.
void ExpectPathInBox(const Term& t, const std::string& shown) {
    EXPECT_EQ(t.TextAt(12, 5, static_cast<int>(shown.size())), shown) << t.Dump();
    EXPECT_EQ(t.Attr(12, 5), kLabel);
}

TEST_F(DestinationE2E, WritableDestinationSettlesWithoutQuestion) {
    // The relative name is completed under the start directory and matched without case;
    // an existing Files.$$$ there is left exactly as it was.
    ASSERT_EQ(mkdir((root + "/Out").c_str(), 0755), 0);
    const std::string keep = root + "/Out/Files.$$$";
    std::ofstream(keep) << "not a probe";
    chmod(keep.c_str(), 0444);
    struct stat before {};
    stat(keep.c_str(), &before);
    WriteConfig("out/");
    Term t(Opts());
    ExpectSettled(t, root + "/OUT", keep);
    EXPECT_EQ(t.Attr(14, 62), kNormal);
    EXPECT_EQ(ReadFile(keep), "not a probe");
    struct stat after {};
    stat(keep.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mode & 0777, 0444u);
}

TEST_F(DestinationE2E, EmptyDestinationIsTheStartDirectory) {
    WriteConfig("");
    Term t(Opts());
    ExpectSettled(t, root);
}

struct DialogCase {
    const char* name;
    const char* dest;               // in ZLK.CNF, under the start directory
    std::vector<Step> steps;        // after the start; "@" in a text stands for the start directory
    const char* settled;            // under the start directory; "" is the start directory itself
    std::vector<const char*> made;  // directories that must exist afterwards
    std::vector<const char*> absent;  // names that must not exist afterwards
};

std::string Expand(const std::string& s, const std::string& root) {
    std::string out;
    for (char c : s) out += c == '@' ? root : std::string(1, c);
    return out;
}

TEST_F(DestinationE2E, FailureDialogs) {
    const DialogCase cases[] = {
        // The new directory keeps the name as given; only the screen shows it upper-cased.
        {"missing directory is created on Y",
         "@/new",
         {Expect(11, kCreate), Expect(12, "@/NEW"), Key("y")},
         "/new",
         {"/new"},
         {"/NEW"}},
        {"missing parent, then the fallback",
         "@/a/b",
         {Expect(11, kCreate), Key("Y"), Expect(11, kDifferent), Expect(12, "@/A/B"), Key("Esc")},
         "",
         {},
         {"/A", "/a"}},
        {"missing parent, then another path",
         "@/a/b",
         {Expect(11, kCreate), Key("y"), Expect(11, kDifferent), Key("y"), Expect(11, kEnter),
          Expect(11, "@/A/B)"), Type("ok"), Key("Enter")},
         "/ok",
         {"/ok"},
         {"/A"}},
        {"N opens the prompt, Enter asks again",
         "@/miss",
         {Expect(11, kCreate), Key("n"), Expect(11, kEnter), Expect(11, "@/MISS)"), Key("Enter"),
          Expect(11, kCreate), Expect(12, "@/MISS"), Key("y")},
         "/miss",
         {"/miss"},
         {"/MISS"}},
        {"a click or the wheel is no answer, at either question",
         "@/a/b",
         {Expect(11, kCreate), Click(11, 20), Click(3, 3), Key("y"), Expect(11, kDifferent),
          Click(12, 5), Key("Esc")},
         "",
         {},
         {"/A", "/a"}},
        {"an extended key answers no and is taken whole",
         "@/miss",
         {Expect(11, kCreate), Key("Up"), Expect(11, kEnter), Type("ok"), Key("Enter")},
         "/ok",
         {},
         {"/MISS", "/miss"}},
        {"a file is no directory",
         "@/plain",
         {Expect(11, kCreate), Expect(12, "@/PLAIN"), Key("y"), Expect(11, kDifferent), Key("n")},
         "",
         {},
         {}},
        {"a path under a file",
         "@/plain/sub",
         {Expect(11, kCreate), Key("y"), Expect(11, kDifferent), Key("n")},
         "",
         {},
         {}},
        {"permission denied",
         "/sys/zk-dest",
         {Expect(11, kCreate), Expect(12, "/SYS/ZK-DEST"), Key("y"), Expect(11, kDifferent),
          Key("n")},
         "",
         {},
         {}},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mkdir((root + "/ok").c_str(), 0755), 0);
        std::ofstream(root + "/plain") << "file content";
        WriteConfig(Expand(c.dest, root));
        {
            Term t(Opts());
            std::vector<Step> steps;
            for (const Step& s : c.steps)
                steps.push_back({s.kind, s.row, Expand(s.text, Upper(root)), s.col});
            Run(t, steps);
            if (HasFatalFailure()) return;
            ExpectSettled(t, root + c.settled);
            t.SendKey("Alt-X");
            EXPECT_EQ(t.WaitExit(), 0);
        }
        for (const char* m : c.made) EXPECT_TRUE(IsDir(root + m)) << m;
        for (const char* a : c.absent) {
            struct stat st {};
            EXPECT_NE(lstat((root + a).c_str(), &st), 0) << a;
        }
        EXPECT_EQ(ReadFile(root + "/plain"), "file content");
        std::system(("cd '" + root + "' && rm -rf ok plain new NEW MISS miss A a").c_str());
    }
}

TEST_F(DestinationE2E, FirstQuestionShowsTheUpperCasePath) {
    WriteConfig(root + "/Missing/Sub");
    Term t(Opts());
    ASSERT_TRUE(t.WaitForText(11, kCreate)) << t.Dump();
    ExpectPathInBox(t, Upper(root) + "/MISSING/SUB");
    EXPECT_EQ(t.Attr(11, 5), kNormal);
    EXPECT_EQ(t.CellChar(10, 4), U'╒');
    EXPECT_EQ(t.CellChar(13, 76), U'╛');
    // Each question rings the bell once; with the parent missing, Y leads to the second.
    auto bells = [&] { return std::count(t.Output().begin(), t.Output().end(), '\a'); };
    EXPECT_EQ(bells(), 1);
    t.SendKey("y");
    ASSERT_TRUE(t.WaitForText(11, kDifferent)) << t.Dump();
    ExpectPathInBox(t, Upper(root) + "/MISSING/SUB");
    EXPECT_EQ(bells(), 2);
}

TEST_F(DestinationE2E, ReadOnlyDirectoryIsRefused) {
    // Run as an ordinary user: root may write into a read-only directory.
    const std::string ro = root + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
    chmod(ro.c_str(), 0555);
    chmod((root + "/ONE.ARC").c_str(), 0644);
    WriteConfig(ro);
    Term t(Opts(geteuid() == 0));
    Run(t,
        {Expect(11, kCreate), Expect(12, Upper(ro)), Key("y"), Expect(11, kDifferent), Key("n")});
    if (HasFatalFailure()) return;
    ExpectSettled(t, root);
    DIR* d = opendir(ro.c_str());
    int entries = 0;
    while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 0);
}

TEST_F(DestinationE2E, AltDTakesTypedPaths) {
    // Blanks, code page 437 glyphs for UTF-8, Backspace editing; Enter alone keeps the path.
    ASSERT_EQ(mkdir((root + "/a b").c_str(), 0755), 0);
    WriteConfig("");
    Term t(Opts());
    ASSERT_TRUE(t.WaitForText(14, Field(Upper(root)))) << t.Dump();
    Run(t, {Key("Alt-D"), Expect(11, kEnter), Expect(11, Upper(root) + ")")});
    EXPECT_EQ(t.Attr(11, 38), kLabel);
    EXPECT_EQ(t.Attr(11, 38 + static_cast<int>(root.size())), kNormal);
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_EQ(t.CursorRow(), 12);
    EXPECT_EQ(t.CursorCol(), 5);
    Run(t, {Type("a bxyz"), Key("Backspace"), Key("Backspace"), Key("Backspace"), Expect(12, "a b"),
            Key("Enter")});
    ExpectSettled(t, root + "/A B");
    EXPECT_FALSE(t.CursorVisible());

    Run(t, {Key("Alt-D"), Expect(11, Upper(root) + "/A B)"), Key("Enter")});
    ExpectSettled(t, root + "/A B");

    Run(t, {Key("Alt-D"), Expect(11, kEnter), Type("caf\xc3\xa9"), Expect(12, "caf\xc3\xa9"),
            Key("Enter"), Expect(11, kCreate), Expect(12, Upper(root) + "/CAF\xc3\xa9"), Key("y")});
    ExpectSettled(t, root + "/caf\xc3\xa9");
    EXPECT_TRUE(IsDir(root + "/caf\xc3\xa9"));

    // Characters with no glyph show as the replacement glyph but are kept as typed.
    const std::string euro = "\xe2\x82\xac", smile = "\xe2\x98\xba", shown = "\xc2\xbf";
    Run(t,
        {Key("Alt-D"), Expect(11, kEnter), Type("n" + euro + "w" + smile + "x"), Key("Backspace"),
         Expect(12, "n" + shown + "w" + shown), Key("Enter"), Expect(11, kCreate), Key("y")});
    ASSERT_TRUE(t.WaitForText(14, "/N" + shown + "W" + smile)) << t.Dump();  // ☺ has a glyph there
    EXPECT_TRUE(IsDir(root + "/n" + euro + "w" + smile));
}

TEST_F(DestinationE2E, LongPathIsKeptWholeAndShownInTheBox) {
    // 300 characters of existing directories, then a missing last one.
    std::string path = root;
    for (int i = 0; i < 12; ++i) {
        path += "/directory-level-" + std::to_string(10 + i);
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    const std::string leaf = path + "/last";
    WriteConfig("");
    Term t(Opts());
    ASSERT_TRUE(t.WaitForText(14, Field(Upper(root)))) << t.Dump();
    Run(t, {Key("Alt-D"), Expect(11, kEnter), Type(leaf)});
    if (HasFatalFailure()) return;
    // The echo stays on the input row of the box; the frame and the panel are untouched.
    ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(12, 5, 4) != "    "; })) << t.Dump();
    EXPECT_EQ(t.TextAt(13, 4, 3), "╘══") << t.Dump();
    EXPECT_EQ(t.CellChar(12, 76), U'│');
    EXPECT_EQ(t.TextAt(14, 62, 5), Upper(root).substr(0, 5));
    t.SendKey("Enter");
    const std::string upper = Upper(leaf);
    ASSERT_TRUE(t.WaitForText(11, kCreate)) << t.Dump();
    // The box shows the end of the path after a clip mark.
    EXPECT_EQ(t.TextAt(12, 5, 71), "◄" + upper.substr(upper.size() - 70)) << t.Dump();
    EXPECT_EQ(t.CellChar(12, 76), U'│');
    t.SendKey("y");
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("Unable"); })) << t.Dump();
    EXPECT_TRUE(IsDir(path + "/last")) << "created at full depth, not cut";
    EXPECT_EQ(t.TextAt(14, 62, 17), upper.substr(0, 17));
    EXPECT_EQ(t.CellChar(14, 79), U'+');
    EXPECT_TRUE(t.Blink(14, 79));
}

TEST_F(DestinationE2E, CreatedDirectoryIsHandedOnAsSpeltOnDisk) {
    // Created from configuration line 3 and from Alt-D: the processor's destination argument
    // and the directory left for the user's shell carry the name as it is on disk.
    const std::string args = root + "/args.txt";
    std::ofstream(root + "/pkxarc")
        << "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > '" << args << "'\n";
    for (bool altD : {false, true}) {
        SCOPED_TRACE(altD ? "Alt-D" : "configuration");
        const std::string made = root + (altD ? "/tDir" : "/nDir");  // the panel shows 17
        WriteConfig(altD ? "" : "nDir");
        Options o = Opts();
        const std::string cwdFile = root + "/cwd.txt";
        o.env["ZELKOVAN_CWD_FILE"] = cwdFile;
        Term t(o);
        if (altD) {
            ASSERT_TRUE(t.WaitForText(14, Field(Upper(root)))) << t.Dump();
            Run(t, {Key("Alt-D"), Expect(11, kEnter), Type("tDir"), Key("Enter")});
        }
        Run(t, {Expect(11, kCreate), Expect(12, Upper(made)), Key("y")});
        if (HasFatalFailure()) return;
        ExpectSettled(t, made);
        EXPECT_TRUE(IsDir(made));
        t.SendKey("e");
        Run(t, {Expect(11, "(S,P,F,ESC)"), Key("f")});
        ASSERT_TRUE(t.WaitForScreenContains("Press any key")) << t.Dump();
        t.SendKey("x");
        ASSERT_TRUE(t.WaitForText(22, "Commands:")) << t.Dump();
        const std::string argList = ReadFile(args);
        EXPECT_NE(argList.find("\n" + made + "\n"), std::string::npos) << argList;
        t.SendKey("Alt-X");
        ASSERT_TRUE(t.WaitForScreenContains("Log to the last directory")) << t.Dump();
        t.SendKey("y");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
        EXPECT_EQ(ReadFile(cwdFile), made + "\n");
        unlink(args.c_str());
        unlink(cwdFile.c_str());
    }
}

TEST_F(DestinationE2E, AbortAfterThePromptIsInTheTerminalsOwnColours) {
    // The prompt leaves the console in bright white (0Fh), but the ABORT line after Esc in
    // the picker is the last word on the normal screen, in the terminal's own colours.
    WriteConfig("");
    Term t(Opts());
    ASSERT_TRUE(t.WaitForText(14, Field(Upper(root)))) << t.Dump();
    Run(t, {Key("Alt-D"), Expect(11, kEnter), Key("Enter")});
    ExpectSettled(t, root);
    Run(t, {Key("l"), Expect(2, "ONE"), Key("Esc"), Expect(1, "ABORT: ")});
    if (HasFatalFailure()) return;
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_FALSE(t.AltScreen());
    EXPECT_EQ(t.Attr(1, 1), 0x07) << t.Dump(true);
    EXPECT_FALSE(t.Bold(1, 1));
    const std::string& out = t.Output();
    const size_t left = out.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos);
    // Only the colours' reset and the modes' saved states come between.
    EXPECT_EQ(out.substr(left, out.find("ABORT") - left),
              "\x1b[?1049l\x1b[0m\x1b[?1036;25;1000;1006;1049r");
}

}  // namespace
