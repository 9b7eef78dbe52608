// Sends a grid of PC text cells to the terminal, writing only what changed.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeset.h"

namespace zk::platform {

// One screen cell: a code page 437 character and a PC attribute (bits 0-3 foreground,
// 4-6 background, 7 blink).
struct PcCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const PcCell&) const = default;
};

enum class ColorMode { Ansi16, TrueColor, Mono };

struct Renderer {
    ColorMode mode = ColorMode::Ansi16;
    int rows = 0, cols = 0;          // size of the grid last sent
    std::vector<PcCell> shown;       // what the terminal shows; empty: unknown
    int termRow = -1, termCol = -1;  // terminal cursor, 0-based; -1: unknown
    int sgrAttr = -1;                // attribute the terminal's SGR state draws; -1: unknown
    int cursorShown = -1;            // 0 hidden, 1 visible, -1 unknown
    // How glyphs are written: null for UTF-8; another codeset's table (GlyphsFor).
    const GlyphTable* glyphs = nullptr;
    bool dec = false;  // the DEC graphics set is shifted in (only within a frame)
};

// The bytes that bring the terminal from what it shows to `cells` (rows x cols, row after
// row), then put the cursor at (curRow, curCol), 1-based, visible or hidden. Empty when
// nothing changed. The first frame after RenderInvalidate clears the terminal and paints all.
std::string RenderFrame(Renderer& r, const PcCell* cells, int rows, int cols, int curRow,
                        int curCol, bool curVisible);

// Code page 437 text as the renderer's codeset writes it (for lines written outside the grid).
std::string RenderText(const Renderer& r, std::string_view cp437);

// Forget what the terminal shows (after a resize, or when something else wrote to it).
void RenderInvalidate(Renderer& r);

}  // namespace zk::platform
