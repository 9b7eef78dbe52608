// Finding a list line by its name: which lines a text or a pattern matches, the wrap to the
// top, and where the bar and the page go.
#include "browser/find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/main_screen.h"
#include "browser/navigation.h"
#include "browser_fixture.h"

namespace zk::test {
namespace {

class FindTest : public BrowserTest {
  protected:
    struct Entry {
        std::string name, dirs;
        bool isDir = false;
    };
    void Load(const std::vector<Entry>& entries) {
        int n = 0;
        for (const Entry& e : entries) {
            const size_t i = static_cast<size_t>(++n);
            Catalog.Lines[i] = MakeLine(e.name, 10);
            Catalog.Names[i] = e.name;
            Catalog.Dirs[i] = e.dirs;
            Catalog.IsDir[i] = e.isDir;
        }
        Browse.MemberCount = n;
    }
    // The lines the text matches, in order.
    std::vector<int> Matching(const std::string& typed, bool picker = false) {
        std::vector<int> lines;
        for (int i = 1; i <= Browse.MemberCount; ++i)
            if (LineMatches(i, typed, picker)) lines.push_back(i);
        return lines;
    }
};

TEST_F(FindTest, ATextIsAPartOfTheNameAPatternTheWholeName) {
    Load({{"README.DOC", ""},
          {"SRC", "", true},
          {"MAIN.C", "SRC"},
          {"UTIL.C", "SRC/LIB"},
          {"readme.txt", ""},
          {"LIB", "SRC", true},
          {"\x82T\x82.TXT", ""}});  // "été" in code page 437
    struct Case {
        const char* typed;
        std::vector<int> lines;
    } cases[] = {
        {"read", {1, 5}},    // case ignored
        {"ME.D", {1}},       // anywhere in the name
        {"src", {2, 3, 4}},  // the directory by its name, what it holds by its path
        {"lib", {4, 6}},     // a path's inner directory; the directory line by its name
        {"SRC/LIB/U", {4}},  // the path as a text
        {"*.C", {3, 4}},     // a pattern is the whole name ...
        {"*.D", {}},         // ... not a part of it
        {"?AIN.C", {3}},
        {"SRC/*", {3, 4}},  // or the whole path; a directory line has no path of its own
        {"SRC*", {2, 3, 4}},
        {"\xC3\xA9t\xC3\xA9", {7}},  // typed as UTF-8, matched in code page 437
        {"x.zip", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Matching(c.typed), c.lines) << c.typed;
}

// In the archive list the names are the host's file names, matched as they are.
TEST_F(FindTest, TheArchiveListMatchesFileNames) {
    Load({{"old.arc", ""}, {"Été.ARC", ""}, {"BOOKS.ARC", ""}});
    EXPECT_EQ(Matching("ÉT", true), std::vector<int>{2});
    EXPECT_EQ(Matching("b*.arc", true), std::vector<int>{3});
    EXPECT_EQ(Matching(".ARC", true), (std::vector<int>{1, 2, 3}));
}

TEST_F(FindTest, TheNextMatchIsAfterTheBarWrappingToTheTop) {
    Load({{"A1", ""}, {"B1", ""}, {"A2", ""}, {"B2", ""}, {"C1", ""}});
    struct Case {
        int current;
        const char* typed;
        int found;
    } cases[] = {
        {1, "a", 3}, {3, "a", 1},               // past the end to the top
        {4, "b", 2}, {2, "b", 4}, {5, "c", 5},  // the bar's own line when it alone matches
        {1, "d", 0},
    };
    for (const Case& c : cases) {
        Browse.CurrentLine = c.current;
        EXPECT_EQ(NextMatchingLine(c.typed, false), c.found) << c.current << " " << c.typed;
    }
}

// The bar goes to a line: where it is on the page, else on the top row of a new page, or
// near the end on the last page as End shows it.
TEST_F(FindTest, TheBarGoesToTheLineAndThePageFollows) {
    struct Case {
        const char* what;
        int members, from, line;
        int row, top;  // the bar's row and the line on row 2 after
    } cases[] = {
        {"far down", 200, 1, 150, 2, 150},       {"near the end", 200, 1, 195, 15, 182},
        {"the last line", 200, 1, 200, 20, 182}, {"on the page", 200, 150, 160, 12, 150},
        {"back up", 200, 160, 3, 2, 3},          {"a short list", 10, 2, 7, 8, 1},
        {"not a line", 10, 2, 11, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        LoadCatalog(c.members);
        FillStatusPanel();
        BarToLine(c.from);
        BarToLine(c.line);
        const int expected = c.line <= c.members ? c.line : c.from;
        EXPECT_EQ(Browse.CurrentLine, expected);
        EXPECT_EQ(Browse.BarRow, c.row);
        for (int row = 2; row <= 20; ++row) {
            const int line = c.top + row - 2;
            const std::string want =
                line <= c.members ? Catalog.Lines[static_cast<size_t>(line)] : std::string(59, ' ');
            EXPECT_EQ(RowText(row, 1, 59), want) << "row " << row;
        }
    }
}

}  // namespace
}  // namespace zk::test
