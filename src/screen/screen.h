// The text screen: an 80 x 25 grid of PC cells that every drawing goes into, and the
// operations that write it. The grid is sent to the terminal by ScreenFlush, which writes
// only the cells that changed.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/render.h"

namespace zk {

using Cell = platform::PcCell;

constexpr int kRows = 25;
constexpr int kCols = 80;
// Attribute argument that writes characters only, keeping every cell's attribute.
constexpr int KeepAttr = -1;

using ScreenBuffer = std::array<Cell, kRows * kCols>;

struct ScreenState {
    ScreenBuffer cells{};  // row after row, cell (r, c) at (r-1)*80 + (c-1)
    int cursorRow = 1;     // hardware cursor, 1-based
    int cursorCol = 1;
    bool cursorVisible = true;
    // Terminal side.
    // Until something is drawn on the grid the terminal keeps what it showed at start, and
    // console text is written to it as lines, below that (a report before the first screen).
    bool lineMode = true;
    bool tooSmall = false;  // the terminal shows the too-small notice, not the grid
    int noticeRows = 0;     // the size the notice was written for
    int noticeCols = 0;
    int64_t lastFlushMs = 0;
    platform::Renderer renderer;
};

extern ScreenState Screen;

// Every write runs on from the end of a row onto the next one (cells are one run); writes
// beyond the last cell are dropped.
void PutString(int row, int col, int attr, std::string_view s);
void FillBlock(int row, int col, int rows, int cols, int attr, uint8_t ch);
void SaveBlock(int row, int col, int rows, int cols, Cell* buf);
void RestoreBlock(int row, int col, int rows, int cols, const Cell* buf);
void HideCursor();
void ShowCursor();
// Display detection: how the grid reaches this terminal, its glyph set and its colours
// (monochrome, the 16 PC colours, or 24-bit), from what the terminal announced.
void DetectDisplay();

// Cell accessors for tests and for code that reads the screen back.
Cell& CellAt(int row, int col);

// The rows of the grid the terminal shows: all 25, or 24 on a terminal of exactly 24 rows,
// which leaves off the last one. Whatever must be seen (the console's window, a program's
// terminal, a prompt) stays within them.
int ScreenRowsInUse();

// Sends the changed cells and the cursor to the terminal (nothing when nothing changed).
// A terminal smaller than 80 x 24 gets one line saying so instead.
void ScreenFlush();
// ScreenFlush at a bounded rate, for progress shown during long work.
void ScreenFlushThrottled();
// The terminal output that clears it and says, in lines broken at blanks to fit, that the
// program needs 80 x 24, the size it has, and how to leave.
std::string TooSmallNotice(int rows, int cols);
// Ends line mode: the next flush paints the whole grid.
void ClaimScreen();

// The terminal lost what it showed (a resize, or another program drew on it): repaint all.
void ScreenInvalidate();

}  // namespace zk
