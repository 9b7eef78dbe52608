// The viewer going back and forth, leaving with q and searching: the real shell and the real
// processor on a pseudo-terminal, the page read back row by row.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "shell_fixture.h"
#include "support.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;

namespace {

constexpr const char* kMore = " -More- Press SPACE for line, ENTER for page, ESC to abort. ";
constexpr const char* kEnd = "End of file - Press any key to return to Zelkovan...";
constexpr const char* kEsc =
    " ESC pressed, viewing aborted - Press any key to return to Zelkovan...";
constexpr int kPrompt = 0x2E;  // the configuration below

// Line n of the text: lines 20, 40 and 60 say "Tick".
std::string TextLine(int n) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "Line %03d of the text%s", n,
                  n % 20 == 0 && n <= 60 ? " Tick" : "");
    return buf;
}

struct ViewerScratch {
    zk::test::TempDir dir{"zk-viewer-"};
    explicit ViewerScratch(int lines) {
        fs::create_directories(dir / "tmp");
        std::string text;
        for (int i = 1; i <= lines; ++i) text += TextLine(i) + "\r\n";
        zk::test::WriteFile(dir / "VIEW.ARC",
                            zk::test::ArcArchive({{.name = "TEXT.TXT", .data = text}}));
        std::ofstream(dir / "ZLK.CNF") << ZK_BIN_DIR "\n2\n"
                                       << dir.string() << "\n30\n7\n3\n112\n79\n7\n31\n46\n";
    }
    Options Opts(int rows = 25) const {
        Options o = zk::test::ShellOptions(dir.path, {"VIEW"});
        o.rows = rows;
        o.env["TMPDIR"] = (dir / "tmp").string();
        return o;
    }
};

// From the main screen, E and S: the viewer's first page is up.
void StartViewing(Term& t) {
    ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
    t.SendKey("e");
    ASSERT_TRUE(t.WaitForText(11, "(S,P,F,ESC)")) << t.Dump();
    t.SendKey("s");
    ASSERT_TRUE(t.WaitFor([&] { return t.RowText(2).rfind(TextLine(1), 0) == 0; })) << t.Dump();
}

// A step: keys (or the text typed), then the page shows lines first to last on rows 2 on
// (0: the row is empty), and the prompt row starts with prompt.
struct Step {
    std::vector<std::string> keys;
    int first, last;
    std::string prompt = kMore;
    std::string typed = "";  // typed after the keys, as text
};

// The page holds exactly the lines first to last from row 2, the rest of the page empty.
bool PageShows(const Term& t, int first, int last, int promptRow) {
    for (int r = 2; r < promptRow; ++r) {
        const int n = first + r - 2;
        const std::string want = n <= last ? TextLine(n) : "";
        if (t.RowText(r) != want + std::string(80 - want.size(), ' ')) return false;
    }
    return true;
}

void RunSteps(Term& t, const std::vector<Step>& steps, int promptRow) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        for (const std::string& k : s.keys) t.SendKey(k);
        if (!s.typed.empty()) t.SendText(s.typed);
        ASSERT_TRUE(t.WaitFor([&] {
            return PageShows(t, s.first, s.last, promptRow) &&
                   t.RowText(promptRow).rfind(s.prompt, 0) == 0;
        })) << "step "
            << i << ": lines " << s.first << " to " << s.last << ", prompt \"" << s.prompt << "\"\n"
            << t.Dump();
        EXPECT_EQ(t.Attr(promptRow, 80), kPrompt) << i;
    }
}

TEST(ViewerE2E, GoesBackAndForthAcrossPagesAndLeaves) {
    struct Case {
        const char* what;
        int lines;
        std::vector<Step> steps;
    } cases[] = {
        {"a line and a page each way",
         100,
         {{{}, 1, 23},
          {{"Space"}, 2, 24},
          {{"Enter"}, 25, 47},
          {{"Up"}, 24, 46},
          {{"Up", "Up"}, 22, 44},
          {{"PgUp"}, 1, 23},
          {{"Up", "PgUp", "PgDn"}, 24, 46},  // nothing before line 1
          {{"Down"}, 25, 47},
          {{"PgDn", "PgDn"}, 71, 93},
          {{"Home"}, 1, 23},
          {{"PgDn", "Space"}, 25, 47},
          {{"q"}, 25, 47, kEsc}}},
        {"End shows the last page and the end",
         100,
         {{{"Enter", "Enter", "PgUp"}, 24, 46}, {{"End"}, 78, 100, kEnd}}},
        {"Enter shows the rest and the end", 30, {{{"Enter"}, 24, 30, kEnd}}},
        {"back from the second page, then on by lines to the end",
         30,
         {{{"Space", "Space"}, 3, 25},
          {{"PgUp"}, 1, 23},
          {{"Space", "Space", "Space", "Space", "Space", "Space"}, 7, 29},
          {{"Down"}, 8, 30, kEnd}}},
        {"Esc and Ctrl-C leave as q does", 100, {{{"Enter", "Esc"}, 24, 46, kEsc}}},
        {"Ctrl-C", 100, {{{"Ctrl-C"}, 1, 23, kEsc}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerScratch s(c.lines);
        Term t(s.Opts());
        StartViewing(t);
        RunSteps(t, c.steps, 25);
        t.SendKey("x");
        ASSERT_TRUE(zk::test::MainScreenUp(t)) << t.Dump();
        EXPECT_TRUE(fs::is_empty(s.dir / "tmp"));
        t.SendKey("Alt-X");
        EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
    }
}

TEST(ViewerE2E, TheWheelGoesBothWays) {
    ViewerScratch s(100);
    Term t(s.Opts());
    StartViewing(t);
    t.Wheel(10, 10, true, 3);
    ASSERT_TRUE(t.WaitFor([&] { return PageShows(t, 4, 26, 25); })) << t.Dump();
    t.Wheel(10, 10, false, 2);
    ASSERT_TRUE(t.WaitFor([&] { return PageShows(t, 2, 24, 25); })) << t.Dump();
    t.Wheel(10, 10, false, 5);
    ASSERT_TRUE(t.WaitFor([&] { return PageShows(t, 1, 23, 25); })) << t.Dump();
}

// Search forward, case ignored, from the line after the page's first: the page then starts
// with the line found; n and an empty text repeat; a miss says so and keeps the page; Esc
// keeps it too.
TEST(ViewerE2E, SlashFindsTheNextLineHoldingAText) {
    const std::string find = " Find: ";
    const std::string miss = " No line further on holds TICK. Press any key";
    ViewerScratch s(100);
    Term t(s.Opts());
    StartViewing(t);
    RunSteps(t,
             {{{"/"}, 1, 23, find},
              {{}, 1, 23, find + "TICK", "TICK"},
              {{"Enter"}, 20, 42},
              {{"n"}, 40, 62},
              {{"/", "Enter"}, 60, 82},  // Enter alone: the last text again
              {{"n"}, 60, 82, miss},
              {{"x"}, 60, 82},
              {{"PgUp"}, 37, 59},
              {{"/"}, 37, 59, find + "ab", "ab"},
              {{"Backspace", "Backspace", "Esc"}, 37, 59},
              {{"n"}, 40, 62},  // the line on the page, after its first
              {{"/"}, 40, 62, find + "line 09", "line 09"},
              {{"Enter"}, 90, 100, kEnd}},
             25);
}

// The prompt row while the text is typed shows the cursor after the text; Ctrl-C cancels.
TEST(ViewerE2E, TheFindPromptShowsWhatIsTyped) {
    ViewerScratch s(100);
    Term t(s.Opts());
    StartViewing(t);
    EXPECT_FALSE(t.CursorVisible());
    t.SendKey("/");
    t.SendText("Of");
    ASSERT_TRUE(t.WaitForText(25, " Find: Of")) << t.Dump();
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_EQ(t.CursorRow(), 25);
    EXPECT_EQ(t.CursorCol(), 10);
    EXPECT_EQ(t.Attr(25, 8), kPrompt);
    t.SendKey("Ctrl-C");
    ASSERT_TRUE(t.WaitFor([&] { return t.RowText(25).rfind(kMore, 0) == 0; })) << t.Dump();
    EXPECT_FALSE(t.CursorVisible());
    EXPECT_TRUE(PageShows(t, 1, 23, 25)) << t.Dump();
    t.SendKey("Space");
    ASSERT_TRUE(t.WaitFor([&] { return PageShows(t, 2, 24, 25); })) << t.Dump();
}

// On 24 rows a page is the 22 rows between the heading and the prompt, which is on row 24;
// the page follows the terminal's height when it changes while the viewer waits.
TEST(ViewerE2E, APageIsTheRowsBetweenTheHeadingAndThePrompt) {
    ViewerScratch s(100);
    Term t(s.Opts(24));
    StartViewing(t);
    RunSteps(t,
             {{{}, 1, 22},
              {{"Space"}, 2, 23},
              {{"Enter"}, 24, 45},
              {{"PgUp"}, 2, 23},
              {{"Up"}, 1, 22},
              {{"End"}, 79, 100, kEnd}},
             24);
    EXPECT_EQ(t.Attr(1, 1), 0x4F);

    ViewerScratch g(100);
    Term u(g.Opts(24));
    StartViewing(u);
    RunSteps(u, {{{"Enter"}, 23, 44}}, 24);
    u.Resize(25, 80);
    RunSteps(u, {{{}, 23, 45}}, 25);
    u.Resize(24, 80);
    RunSteps(u, {{{}, 23, 44}, {{"Space"}, 24, 45}}, 24);
}

}  // namespace
