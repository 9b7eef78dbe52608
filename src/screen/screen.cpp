#include "screen/screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace zk {

ScreenState Screen;

namespace {

constexpr int kCells = kRows * kCols;

// Index of cell (row, col) in the one run of cells; may lie outside the screen.
int IndexOf(int row, int col) { return (row - 1) * kCols + (col - 1); }

void Store(int index, int attr, uint8_t ch) {
    Screen.lineMode = false;
    if (index < 0 || index >= kCells) return;
    Cell& c = Screen.cells[static_cast<size_t>(index)];
    c.ch = ch;
    if (attr >= 0) c.attr = static_cast<uint8_t>(attr);
}

// The part of a row's run of `cols` cells from `start` that lies on the grid: [from, to) as
// cell indices, and how far into the run it begins; empty when from >= to.
struct RunOnGrid {
    int from, to, skip;
};
RunOnGrid OnGrid(int start, int cols) {
    const int from = std::max(start, 0);
    return {from, std::min(start + cols, kCells), from - start};
}

// The fewest rows the screen is shown on: on exactly this many its last row is left off.
constexpr int kFewestRows = kRows - 1;

bool TerminalTooSmall(int& rows, int& cols) {
    if (!platform::TermSize(rows, cols)) return false;
    return rows < kFewestRows || cols < kCols;
}

// The grid's rows shown on a terminal of `rows` rows (0: its size is not known).
int RowsShownOn(int rows) { return rows == kFewestRows ? kFewestRows : kRows; }

}  // namespace

std::string TooSmallNotice(int rows, int cols) {
    const std::string text = "Zelkovan needs a terminal of 80 x 24; this one is " +
                             std::to_string(cols) + " x " + std::to_string(rows) +
                             ". Please enlarge it, or press Alt-X or Ctrl-C to leave.";
    // Lines break at blanks, a word longer than a line where it must; the last column stays
    // empty so that no line wraps on its own, and rows beyond the terminal's are left out.
    const size_t width = cols > 1 ? static_cast<size_t>(cols - 1) : 1;
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    size_t at = 0;
    for (int row = 1; row <= rows && at < text.size(); ++row) {
        size_t len = std::min(width, text.size() - at);
        if (at + len < text.size()) {
            size_t blank = text.rfind(' ', at + len);
            if (blank != std::string::npos && blank > at) len = blank - at;
        }
        if (row > 1) out += "\r\n";
        out.append(text, at, len);
        at += len;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    return out;
}

Cell& CellAt(int row, int col) { return Screen.cells[static_cast<size_t>(IndexOf(row, col))]; }

void PutString(int row, int col, int attr, std::string_view s) {
    int index = IndexOf(row, col);
    for (char ch : s) Store(index++, attr, static_cast<uint8_t>(ch));
}

void FillBlock(int row, int col, int rows, int cols, int attr, uint8_t ch) {
    if (rows <= 0 || cols <= 0) return;
    Screen.lineMode = false;
    // Each row's run of cells, cut to the grid as Store would cut each cell.
    for (int r = 0; r < rows; ++r) {
        const RunOnGrid g = OnGrid(IndexOf(row + r, col), cols);
        const int from = g.from, to = g.to;
        if (from >= to) continue;
        Cell* c = Screen.cells.data() + from;
        if (attr >= 0) {
            // Four cells a store.
            static_assert(sizeof(Cell) == 2, "a cell is its character and its attribute");
            const Cell fill{ch, static_cast<uint8_t>(attr)};
            uint16_t one;
            std::memcpy(&one, &fill, sizeof one);
            const uint64_t four = one * 0x0001000100010001ull;
            const int n = to - from;
            int k = 0;
            for (; k + 4 <= n; k += 4) std::memcpy(static_cast<void*>(c + k), &four, sizeof four);
            for (; k < n; ++k) c[k] = fill;
        } else {
            for (int i = from; i < to; ++i) (c++)->ch = ch;
        }
    }
}

void SaveBlock(int row, int col, int rows, int cols, Cell* buf) {
    if (cols <= 0) return;
    for (int r = 0; r < rows; ++r, buf += cols) {
        const RunOnGrid g = OnGrid(IndexOf(row + r, col), cols);
        if (g.from >= g.to) {
            std::fill_n(buf, cols, Cell{});
            continue;
        }
        // Cells off the grid are saved as blanks.
        std::fill_n(buf, g.skip, Cell{});
        std::copy(Screen.cells.begin() + g.from, Screen.cells.begin() + g.to, buf + g.skip);
        std::fill(buf + g.skip + (g.to - g.from), buf + cols, Cell{});
    }
}

void RestoreBlock(int row, int col, int rows, int cols, const Cell* buf) {
    ClaimScreen();
    if (cols <= 0) return;
    for (int r = 0; r < rows; ++r, buf += cols) {
        const RunOnGrid g = OnGrid(IndexOf(row + r, col), cols);
        if (g.from < g.to)
            std::copy(buf + g.skip, buf + g.skip + (g.to - g.from), Screen.cells.begin() + g.from);
    }
}

void HideCursor() { Screen.cursorVisible = false; }
void ShowCursor() { Screen.cursorVisible = true; }

void DetectDisplay() {
    const platform::TermCaps& caps = platform::TermCapabilities();
    Screen.renderer.glyphs = caps.codeset == platform::Codeset::Utf8
                                 ? nullptr
                                 : &platform::GlyphsFor(caps.codeset, caps.codesetName);
    Screen.renderer.mode = caps.mono        ? platform::ColorMode::Mono
                           : caps.trueColor ? platform::ColorMode::TrueColor
                                            : platform::ColorMode::Ansi16;
}

int ScreenRowsInUse() {
    int rows = 0, cols = 0;
    return RowsShownOn(platform::TermSize(rows, cols) ? rows : 0);
}

void ClaimScreen() { Screen.lineMode = false; }

void ScreenInvalidate() { platform::RenderInvalidate(Screen.renderer); }

void ScreenFlush() {
    if (platform::TermTakeResize()) {
        // The terminal shows nothing of ours any more (a new size, or set up again after a
        // stop): everything is drawn again, the size notice too.
        ScreenInvalidate();
        Screen.tooSmall = false;
    }
    if (Screen.lineMode) return;  // the console wrote its lines to the terminal already
    // The first screen goes on the terminal's alternate screen; the normal one keeps what
    // it showed before (and the lines written so far), and comes back at exit.
    platform::TermEnterScreen();
    int rows = 0, cols = 0;  // stay 0 when the size is not known
    if (TerminalTooSmall(rows, cols)) {
        if (!Screen.tooSmall || Screen.noticeRows != rows || Screen.noticeCols != cols) {
            // Say once per size what is needed; the grid is painted again when it fits.
            platform::TermWrite(TooSmallNotice(rows, cols));
            Screen.tooSmall = true;
            Screen.noticeRows = rows;
            Screen.noticeCols = cols;
        }
        return;
    }
    if (Screen.tooSmall) {
        Screen.tooSmall = false;
        ScreenInvalidate();
    }
    // A terminal of 24 rows shows all but the last row; the cursor stays in sight. The size
    // is the one just asked for, not asked again.
    const int shown = RowsShownOn(rows);
    std::string out = platform::RenderFrame(Screen.renderer, Screen.cells.data(), shown, kCols,
                                            std::min(Screen.cursorRow, shown), Screen.cursorCol,
                                            Screen.cursorVisible);
    Screen.lastFlushMs = platform::NowMs();
    if (!out.empty()) platform::TermWrite(out);
}

void ScreenFlushThrottled() {
    const int64_t now = platform::NowMs();
    // Before anything is drawn the same wait holds, so that work done within it (a small
    // archive's catalog) draws only its result, not a progress picture first.
    if (Screen.lastFlushMs == 0) Screen.lastFlushMs = now;
    if (now - Screen.lastFlushMs >= 40) ScreenFlush();
}

}  // namespace zk
