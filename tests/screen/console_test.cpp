/*
 * Checks console writes by reading the shared Screen grid back, starting each test from a cleared
 * window over the whole screen. ConGotoXY counts from the window's corner, while CellAt counts
 * from the screen's, so the tests that narrow the window also show that output stays inside it.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/console.h"
#include "screen/screen.h"

namespace zk {
namespace {

std::string RowText(int row, int from = 1, int to = kCols) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(CellAt(row, c).ch);
    return s;
}

struct ConsoleTest : ::testing::Test {
    void SetUp() override {
        // Screen outlives each test, so whatever an earlier one left is overwritten before the
        // clear.
        for (auto& c : Screen.cells) c = Cell{'.', 0x01};
        ConWindow(1, 1, 80, 25);
        ConTextAttr(0x07);
        ConClrScr();
    }
};

TEST_F(ConsoleTest, WriteActsOnControlsAndShowsOtherCodesAsGlyphs) {
    // Backspace only steps back onto the c; the X then replaces it.
    ConWrite("abc\bX");
    EXPECT_EQ(RowText(1, 1, 3), "abX");
    // Z leaves the cursor in column 2, which is where Q must land one row down.
    ConWrite("\rZ");
    EXPECT_EQ(RowText(1, 1, 3), "ZbX");
    // A line feed alone moves down and keeps the column.
    ConWrite("\nQ");
    EXPECT_EQ(CellAt(2, 2).ch, 'Q');
    ConWriteLn();
    ConWrite(std::string("\x10\x18\x1b", 3));
    EXPECT_EQ(CellAt(3, 1).ch, 0x10);
    EXPECT_EQ(CellAt(3, 3).ch, 0x1b);
    EXPECT_EQ(ConWhereX(), 4);
    EXPECT_EQ(ConWhereY(), 3);
}

TEST_F(ConsoleTest, WindowClearsScrollsAndWrapsInsideItself) {
    FillBlock(1, 1, 25, 80, 0x01, '.');
    ConWindow(1, 2, 80, 24);
    ConTextAttr(0x1E);
    ConClrScr();
    EXPECT_EQ(CellAt(1, 1).ch, '.');  // outside the window
    EXPECT_EQ(CellAt(25, 80).ch, '.');
    EXPECT_EQ(CellAt(2, 1).attr, 0x1E);
    for (int i = 1; i <= 24; ++i) ConWriteLn("line " + std::to_string(i));
    // 23 rows: after 24 line ends the window has scrolled twice.
    EXPECT_EQ(RowText(2, 1, 6), "line 3");
    EXPECT_EQ(RowText(23, 1, 7), "line 24");
    EXPECT_EQ(RowText(24, 1, 4), "    ");
    EXPECT_EQ(CellAt(1, 1).ch, '.');
    EXPECT_EQ(CellAt(25, 1).ch, '.');
    // A line longer than the window wraps onto the next row.
    ConGotoXY(1, 1);
    // The window is 80 columns wide, so 80 characters fill screen row 2 and the other five start
    // row 3.
    ConWrite(std::string(85, 'w'));
    EXPECT_EQ(RowText(3, 1, 5), "wwwww");
}

TEST_F(ConsoleTest, GotoOutsideTheWindowIsIgnored) {
    ConWindow(10, 5, 20, 8);
    ConGotoXY(3, 2);
    EXPECT_EQ(Screen.cursorRow, 6);
    EXPECT_EQ(Screen.cursorCol, 12);
    // The window spans columns 10 to 20, 11 in all, so column 12 is one too far and the cursor
    // stays put.
    ConGotoXY(12, 1);
    EXPECT_EQ(Screen.cursorCol, 12);
    ConWindow(1, 1, 80, 25);
}

}  // namespace
}  // namespace zk
