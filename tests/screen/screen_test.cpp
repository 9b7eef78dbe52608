/*
 * Checks the grid calls directly on the shared Screen object: string and block writes, saving and
 * restoring, and the cursor state. Positions count from 1, row before column. Tests that look at
 * cells refill the grid first, because Screen keeps what earlier tests wrote.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"

namespace zk {
namespace {

void ClearGrid(uint8_t attr = 0x07) {
    for (auto& c : Screen.cells) c = Cell{' ', attr};
}

std::string RowText(int row) {
    std::string s;
    for (int c = 1; c <= kCols; ++c) s += static_cast<char>(CellAt(row, c).ch);
    return s;
}

TEST(Screen, EmptyWritesAndZeroBlocksChangeNothing) {
    ClearGrid();
    ScreenBuffer before = Screen.cells;
    PutString(5, 5, 0x1F, "");
    // Height comes before width, and a zero in either one makes the block empty.
    FillBlock(5, 5, 0, 10, 0x1F, 'X');
    FillBlock(5, 5, 10, 0, 0x1F, 'X');
    Cell buf[4]{};
    SaveBlock(1, 1, 0, 4, buf);
    RestoreBlock(1, 1, 4, 0, buf);
    EXPECT_EQ(before, Screen.cells);
}

TEST(Screen, PutStringRunsOnToTheNextRowAndKeepAttrKeepsColours) {
    ClearGrid(0x07);
    // Columns 75 to 80 hold six letters, so the last four run on to row 2.
    PutString(1, 75, 0x1F, "ABCDEFGHIJ");
    EXPECT_EQ(RowText(1).substr(74), "ABCDEF");
    EXPECT_EQ(RowText(2).substr(0, 4), "GHIJ");
    EXPECT_EQ(CellAt(1, 75).attr, 0x1F);
    EXPECT_EQ(CellAt(2, 4).attr, 0x1F);
    // This colour differs from both used so far, so a write with KeepAttr that touched it would
    // show.
    for (int c = 1; c <= 80; ++c) CellAt(2, c).attr = 0x4E;
    PutString(2, 1, KeepAttr, "xyz");
    FillBlock(2, 10, 1, 3, KeepAttr, '#');
    // The J is left from the first string, as xyz covers only GHI.
    EXPECT_EQ(RowText(2).substr(0, 12), "xyzJ     ###");
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(CellAt(2, c).attr, 0x4E) << c;
    // The last cell of the screen is the end of the run: nothing past it is touched.
    PutString(25, 79, 0x70, "12345");
    EXPECT_EQ(CellAt(25, 80).ch, '2');
}

TEST(Screen, SaveAndRestoreGiveBackEveryCell) {
    ClearGrid();
    // The two moduli differ, so no character and attribute pair repeats within the 2000 cells and
    // a misplaced cell is noticed.
    for (int i = 0; i < kRows * kCols; ++i)
        Screen.cells[static_cast<size_t>(i)] =
            Cell{static_cast<uint8_t>(i % 251), static_cast<uint8_t>(i % 256)};
    ScreenBuffer saved{};
    SaveBlock(1, 1, 25, 80, saved.data());
    ScreenBuffer before = Screen.cells;
    FillBlock(1, 1, 25, 80, 0x00, '?');
    PutString(10, 10, 0x1F, "scribble");
    RestoreBlock(1, 1, 25, 80, saved.data());
    EXPECT_EQ(before, Screen.cells);

    // A block in the middle is copied row by row.
    Cell part[6];
    // Two rows of three are packed without gaps, so index 3 begins the second row.
    SaveBlock(3, 4, 2, 3, part);
    EXPECT_EQ(part[0], CellAt(3, 4));
    EXPECT_EQ(part[3], CellAt(4, 4));
    EXPECT_EQ(part[5], CellAt(4, 6));
}

TEST(Screen, CursorVisibilityHasNoNesting) {
    ShowCursor();
    // Two hides are undone by one show, which a counter would not allow.
    HideCursor();
    HideCursor();
    ShowCursor();
    EXPECT_TRUE(Screen.cursorVisible);
    Screen.cursorRow = 7;
    Screen.cursorCol = 9;
    PutString(1, 1, 0x07, "no cursor movement");
    EXPECT_EQ(Screen.cursorRow, 7);
    EXPECT_EQ(Screen.cursorCol, 9);
}

}  // namespace
}  // namespace zk
