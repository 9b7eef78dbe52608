// The bar movements with their paging rules, and tagging with the counters, on the grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/main_screen.h"
#include "browser/navigation.h"
#include "browser_fixture.h"

namespace zk::test {
namespace {

constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Plus = 78, End = 79, Down = 80,
                  PgDn = 81;

using Codes = std::vector<uint8_t>;
// The parentheses matter: with braces the vector would hold the two values n and code instead of n
// copies of code.
std::vector<uint8_t> Repeat(uint8_t code, int n) { return std::vector<uint8_t>(n, code); }
// Takes the left side by value and appends to that copy. A bare braced list cannot be an operand
// of +, so the table writes Codes{...} there.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class NavigationTest : public BrowserTest {
  protected:
    // The catalog must be in place before FillStatusPanel, which draws the first page from it.
    // Tests that need their own lengths do the two steps themselves.
    void Load(int n) {
        LoadCatalog(n);
        FillStatusPanel();
    }
    // Carries out a follow-up movement code the way the command loop does.
    void FollowUp() {
        // KeyChar 0 marks a key without a character, and 71 to 81 spans the movement codes.
        // Another code, such as 22, is ignored.
        if (Browse.KeyChar == 0 && Browse.KeyCode >= 71 && Browse.KeyCode <= 81)
            MoveBar(Browse.KeyCode);
    }
    std::string Row(int row) { return RowText(row, 1, 59); }
    // Members are numbered from 1, as in the catalog. The reference shows a tag mark as soon as
    // the line gets one.
    const std::string& Line(int i) { return Catalog.Lines[static_cast<size_t>(i)]; }
};

struct PagingCase {
    const char* name;
    int members;
    std::vector<uint8_t> codes;
    int line, row, top;  // expected CurrentLine, BarRow, line on row 2
    bool pageKept;       // the last movement moved the bar without rewriting the page
};

TEST_F(NavigationTest, PagingTable) {
    const std::vector<PagingCase> cases = {
        {"19: Down on line 19 stays", 19, Repeat(Down, 18) + Repeat(Down, 1), 19, 20, 1, true},
        {"19: PgDn from line 1", 19, {PgDn}, 19, 20, 1, true},
        {"19: PgUp back to line 1", 19, {PgDn, PgUp}, 1, 2, 1, true},
        {"19: End then Up", 19, {End, Up}, 18, 19, 1, true},
        {"20: Down from line 19 scrolls", 20, Repeat(Down, 19), 20, 20, 2, false},
        {"20: 18 Up stay within the page", 20, Repeat(Down, 19) + Repeat(Up, 18), 2, 2, 2, true},
        {"20: one more Up scrolls back", 20, Repeat(Down, 19) + Repeat(Up, 19), 1, 2, 1, false},
        {"20: Up on line 1 stays", 20, {Up}, 1, 2, 1, true},
        {"60: PgDn to the bottom row", 60, {PgDn}, 19, 20, 1, true},
        {"60: PgDn pages by 18", 60, {PgDn, PgDn}, 37, 20, 19, false},
        {"60: PgDn under 38 goes to the end", 60, {PgDn, PgDn, PgDn}, 60, 20, 42, false},
        {"60: PgDn on the last line", 60, {End, PgDn}, 60, 20, 42, false},
        // Either side of the rule: 38 lines after the current one page by 18, 37 go to the end.
        {"57: PgDn with 38 lines after pages by 18", 57, {PgDn, PgDn}, 37, 20, 19, false},
        {"56: PgDn with 37 lines after goes to the end", 56, {PgDn, PgDn}, 56, 20, 38, false},
        {"60: PgUp to the top row", 60, Codes{PgDn, PgDn} + Repeat(Up, 12) + Repeat(PgUp, 1), 19, 2,
         19, true},
        {"60: PgUp below 20 goes home", 60, Codes{PgDn, PgDn} + Repeat(Up, 12) + Repeat(PgUp, 2), 1,
         2, 1, false},
        {"60: PgUp pages by 18", 60, Codes{PgDn, PgDn} + Repeat(Down, 11) + Repeat(PgUp, 2), 12, 2,
         12, false},
        {"60: End", 60, {End}, 60, 20, 42, false},
        {"60: Home rewrites the first page", 60, {Down, Down, Home}, 1, 2, 1, false},
        {"60: Down at the bottom scrolls", 60, Repeat(Down, 19), 20, 20, 2, false},
        {"60: Left and gray plus stay", 60, {Down, Down, Left, Plus}, 3, 4, 1, true},
        {"5: End", 5, {End}, 5, 6, 1, false},
        {"5: End then Home", 5, {End, Home}, 1, 2, 1, false},
        {"5: PgDn then PgUp", 5, {PgDn, PgUp}, 1, 2, 1, true},
        {"0: nothing moves", 0, {Down, PgDn, End, Up, PgUp, Home}, 1, 2, 1, true},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework runs SetUp once per test, not per case. Without this call a short list
        // would start with the grid, the bar and the catalog lines of a longer one before it.
        SetUp();
        Load(c.members);
        // Stops before the last code, which is sent separately once the rows are marked.
        for (size_t k = 0; k + 1 < c.codes.size(); ++k) MoveBar(c.codes[k]);
        // Mark the rows the last movement must leave alone when it keeps the page.
        const int oldBarRow = Browse.BarRow;
        // The old and the new bar row are left out, since a movement within the page may rewrite
        // those two. A # anywhere else disappears only if the page is written again.
        for (int row = 2; row <= 20; ++row)
            if (row != oldBarRow && row != c.row) CellAt(row, 30) = Cell{'#', 0x0F};
        MoveBar(c.codes.back());

        EXPECT_EQ(Browse.CurrentLine, c.line);
        EXPECT_EQ(Browse.BarRow, c.row);
        EXPECT_EQ(RowText(8, 72, 7),
                  std::string(7 - std::to_string(c.line).size(), ' ') + std::to_string(c.line));
        for (int row = 2; row <= 20; ++row) {
            const int line = c.top + row - 2;
            const bool marked = row != oldBarRow && row != c.row;
            // Rows below a short list are never written.
            const bool kept = marked && (c.pageKept || line > c.members);
            std::string expected = line <= c.members ? Line(line) : std::string(59, ' ');
            // Row starts at column 1, so the mark in column 30 is index 29.
            if (kept) expected[29] = '#';
            EXPECT_EQ(Row(row), expected) << "row " << row;
            // On a kept page this still covers the two bar rows: the one the bar left must be back
            // in kList and the one it reached in kBar.
            if (line <= c.members && !kept) {
                EXPECT_EQ(CellAt(row, 1).attr, row == c.row ? kBar : kList) << "row " << row;
            }
        }
    }
}

TEST_F(NavigationTest, TagLineMarksCountsAndMovesDown) {
    LoadCatalog(10, [](int i) { return i == 5 ? 1234567 : 10; });
    FillStatusPanel();
    for (int k = 0; k < 4; ++k) MoveBar(Down);
    TagLine();
    // The cast keeps a mark above 127 from comparing as a negative number where char is signed.
    EXPECT_EQ(static_cast<uint8_t>(Line(5)[0]), kTagMark);
    EXPECT_EQ(CellAt(6, 1).ch, kTagMark);  // shown at once
    EXPECT_EQ(Browse.KeyChar, 0);
    EXPECT_EQ(Browse.KeyCode, Down);
    FollowUp();
    EXPECT_EQ(Browse.TaggedCount, 1);
    EXPECT_EQ(Browse.TaggedBytes, 1234567);
    EXPECT_EQ(RowText(10, 72, 7), "      1");
    // The field is columns 70 to 78, and 1,234,567 fills all nine.
    EXPECT_EQ(RowText(11, 70, 9), "1,234,567");
    EXPECT_EQ(CellAt(11, 70).attr, kNormal);
    EXPECT_EQ(Browse.CurrentLine, 6);
    EXPECT_EQ(RowText(8, 72, 7), "      6");
    EXPECT_EQ(CellAt(6, 1).attr, kList);
    EXPECT_EQ(CellAt(7, 1).attr, kBar);

    // Tagging a tagged line changes no counter, and the bar still moves down.
    MoveBar(Up);
    TagLine();
    FollowUp();
    EXPECT_EQ(Browse.TaggedCount, 1);
    EXPECT_EQ(Browse.TaggedBytes, 1234567);
    EXPECT_EQ(Browse.CurrentLine, 6);

    // Untagging an untagged line: counters unchanged, AllTagged cleared, bar down.
    Browse.AllTagged = true;
    UntagLine();
    FollowUp();
    EXPECT_FALSE(Browse.AllTagged);
    EXPECT_EQ(Browse.TaggedCount, 1);
    EXPECT_EQ(Browse.CurrentLine, 7);
}

TEST_F(NavigationTest, TagOnTheLastLineKeepsTheBarThereWithTheMark) {
    Load(3);
    MoveBar(End);
    TagLine();
    FollowUp();
    EXPECT_EQ(Browse.CurrentLine, 3);
    EXPECT_EQ(CellAt(4, 1).ch, kTagMark);
    EXPECT_EQ(CellAt(4, 1).attr, kBar);
}

TEST_F(NavigationTest, ToggleUntagBlanksTheBytesFieldBeforeTheSmallerTotal) {
    LoadCatalog(4, [](int i) { return i == 1 ? 5 : 98765432; });
    FillStatusPanel();
    ToggleTag();  // line 1: 5
    FollowUp();
    ToggleTag();  // line 2: 98,765,432
    FollowUp();
    EXPECT_EQ(RowText(11, 69, 10), "  96,450 K");  // 98,765,437 does not fit in nine
    MoveBar(Up);
    ToggleTag();  // untag line 2
    FollowUp();
    EXPECT_EQ(static_cast<uint8_t>(Line(1)[0]), kTagMark);
    EXPECT_EQ(Line(2)[0], ' ');
    EXPECT_EQ(Browse.TaggedCount, 1);
    EXPECT_EQ(Browse.TaggedBytes, 5);
    // Ten columns are read so that a leftover from the wider text before would show in front of
    // the 5.
    EXPECT_EQ(RowText(11, 69, 10), "         5");
    EXPECT_EQ(CellAt(11, 70).attr, kNormal);  // blanked with the attributes kept
    EXPECT_EQ(RowText(10, 72, 7), "      1");
}

TEST_F(NavigationTest, TaggedBytesCountTheWholeLengthOfLargeMembers) {
    // Nine and ten digits fill the Length column past the eight that could be read back.
    LoadCatalog(2, [](int i) { return i == 1 ? int64_t{123456789} : int64_t{4000000000}; });
    FillStatusPanel();
    TagLine();
    EXPECT_EQ(Browse.TaggedBytes, 123456789);
    FollowUp();
    TagLine();
    EXPECT_EQ(Browse.TaggedBytes, 4123456789);
    // 4,123,456,789 bytes are 4,026,813 K, which takes eleven columns with its unit, so the
    // nine-column field goes on to M.
    EXPECT_EQ(RowText(11, 70, 9), "  3,932 M") << "a total too wide for the field is never cut";
}

TEST_F(NavigationTest, TagAllThenUntagAll) {
    Load(50);
    MoveBar(Down);
    TagLine();  // line 2 tagged already: counted afresh, not twice
    FollowUp();
    TagAll();
    EXPECT_EQ(Browse.KeyChar, 0);
    EXPECT_EQ(Browse.KeyCode, End);
    EXPECT_TRUE(Browse.AllTagged);
    FollowUp();
    EXPECT_EQ(Browse.TaggedCount, 50);
    // Member i is 100 * i bytes long, so the total is 100 times the sum of 1 to 50, or 127,500.
    EXPECT_EQ(Browse.TaggedBytes, 100 * 50 * 51 / 2);
    EXPECT_EQ(RowText(10, 72, 7), "     50");
    EXPECT_EQ(RowText(11, 70, 9), "  127,500");
    EXPECT_EQ(Browse.CurrentLine, 50);
    for (int row = 2; row <= 20; ++row) {
        EXPECT_EQ(Row(row), Line(row + 30)) << row;
        EXPECT_EQ(CellAt(row, 1).ch, kTagMark) << row;
    }

    UntagAll();
    EXPECT_EQ(Browse.KeyCode, Home);
    EXPECT_FALSE(Browse.AllTagged);
    FollowUp();
    EXPECT_EQ(Browse.TaggedCount, 0);
    EXPECT_EQ(Browse.TaggedBytes, 0);
    EXPECT_EQ(RowText(10, 70, 9), "        0");
    EXPECT_EQ(RowText(11, 70, 9), "        0");
    EXPECT_EQ(CellAt(10, 70).attr, 0x07);  // characters only: the cells keep their colours
    EXPECT_EQ(CellAt(11, 78).attr, kNormal);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(Line(i)[0], ' ') << i;
    EXPECT_EQ(Browse.CurrentLine, 1);
    EXPECT_EQ(Row(2), Line(1));
    EXPECT_EQ(CellAt(2, 1).attr, kBar);
}

TEST_F(NavigationTest, UntagAllWithNoneTaggedDoesNothing) {
    Load(30);
    MoveBar(Down);
    Browse.KeyChar = 0;
    Browse.KeyCode = 22;
    const ScreenBuffer before = Screen.cells;
    UntagAll();
    EXPECT_EQ(Browse.KeyCode, 22);
    EXPECT_TRUE(Screen.cells == before);
    EXPECT_EQ(Browse.CurrentLine, 2);
}

TEST_F(NavigationTest, EmptyListTagsNothingButLeavesTheFollowUp) {
    Load(0);
    for (void (*op)() : {TagLine, UntagLine, ToggleTag}) {
        // Cleared before each call, so that the Down of the previous one cannot pass for this
        // one's.
        Browse.KeyCode = 0;
        op();
        EXPECT_EQ(Browse.KeyCode, Down);
        EXPECT_EQ(Browse.TaggedCount, 0);
    }
    TagAll();
    EXPECT_EQ(Browse.KeyCode, End);
    // Set even with no members, while the count stays 0.
    EXPECT_TRUE(Browse.AllTagged);
    EXPECT_EQ(Browse.TaggedCount, 0);
}

}  // namespace
}  // namespace zk::test
