// The renderer's output is played into libvterm and the emulated screen is read back.
#include "platform/render.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace zk::platform {
namespace {

constexpr int kRows = 25, kCols = 80;

// Indexed by the PC colour number as 0xRRGGBB, the same packing that Rgb produces.
constexpr uint32_t kCga[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// ANSI colour index of each PC colour.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An emulated terminal with what its callbacks report. The callbacks hold a pointer to this
// object, so it must not be copied or moved. The cursor state is -1 until the emulator first
// reports it.
struct Vt {
    VTerm* vt = nullptr;
    VTermScreen* scr = nullptr;
    int cursorVisible = -1;
    int scrolled = 0;

    Vt(int rows = kRows, int cols = kCols) {
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        vterm_output_set_callback(
            vt, [](const char*, size_t, void*) {}, nullptr);
        scr = vterm_obtain_screen(vt);
        // The library keeps the pointer to this table, so it must outlive the constructor. It can
        // be shared because the state of each terminal is reached through the user pointer.
        static VTermScreenCallbacks cbs{};
        cbs.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            if (prop == VTERM_PROP_CURSORVISIBLE)
                static_cast<Vt*>(user)->cursorVisible = val->boolean;
            return 1;
        };
        // Called when a line leaves the top of the screen, so any count above zero means that the
        // output scrolled it.
        cbs.sb_pushline = [](int, const VTermScreenCell*, void* user) {
            ++static_cast<Vt*>(user)->scrolled;
            return 1;
        };
        vterm_screen_set_callbacks(scr, &cbs, this);
        vterm_screen_enable_altscreen(scr, 1);
        vterm_screen_reset(scr, 1);
    }
    ~Vt() { vterm_free(vt); }
    Vt(const Vt&) = delete;
    Vt& operator=(const Vt&) = delete;

    void Feed(const std::string& s) { vterm_input_write(vt, s.data(), s.size()); }
    VTermScreenCell Cell(int row, int col) {
        VTermScreenCell c{};
        vterm_screen_get_cell(scr, VTermPos{row, col}, &c);
        return c;
    }
    VTermPos Cursor() {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
        return p;
    }
};

// The rgb members mean something only for a colour of RGB kind, so Mismatch tests the kind before
// calling this.
uint32_t Rgb(const VTermColor& c) {
    return (uint32_t{c.rgb.red} << 16) | (uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

// Checks one emulated cell against the PC cell it must show; returns a description of the
// first difference, empty when it matches.
std::string Mismatch(ColorMode mode, const VTermScreenCell& got, const PcCell& want) {
    // Bits 0-3 are the foreground, 4-6 the background and 7 the blink. For example 0x4E is
    // foreground 14 on background 4, not blinking.
    int fg = want.attr & 0x0F, bg = (want.attr >> 4) & 7;
    bool blink = want.attr & 0x80;
    char32_t ch = (want.ch == 0 || want.ch == 0xFF) ? U' ' : Cp437ToUnicode(want.ch);
    if (mode == ColorMode::Mono) {
        // Takes in 0x00 and 0x08, with or without blink. Only the blank is checked for these
        // cells, as the other renditions are left open.
        bool hidden = (fg & 7) == 0 && bg == 0;
        if (hidden) {
            if (got.chars[0] != U' ') return "hidden cell not blank";
            return {};
        }
        if (got.chars[0] != ch) return "char";
        // Without colours, any background other than 0 must show as reverse, so 0x1F counts as
        // well as 0x70. Underline is for foreground 1 or 9 on background 0: 0x01 is underlined,
        // 0x09 underlined and bold.
        if (got.attrs.reverse != (bg != 0)) return "reverse";
        if ((got.attrs.underline != 0) != (bg == 0 && (fg & 7) == 1)) return "underline";
        if (got.attrs.bold != ((fg & 8) != 0)) return "bold";
        if (got.attrs.blink != blink) return "blink";
        return {};
    }
    if (got.chars[0] != ch) return "char";
    if (got.attrs.blink != blink) return "blink";
    // In the colour modes brightness must come from the colour itself, so bold is as wrong here as
    // reverse or underline.
    if (got.attrs.bold || got.attrs.reverse || got.attrs.underline) return "stray rendition";
    if (mode == ColorMode::TrueColor) {
        if (!VTERM_COLOR_IS_RGB(&got.fg) || Rgb(got.fg) != kCga[fg]) return "fg rgb";
        if (!VTERM_COLOR_IS_RGB(&got.bg) || Rgb(got.bg) != kCga[bg]) return "bg rgb";
        return {};
    }
    // The PC and ANSI orders swap red and blue, while the bright bit is carried over. For 0x4E,
    // foreground 14 gives kAnsiOf[6] + 8 = 11 and background 4 gives 1.
    if (!VTERM_COLOR_IS_INDEXED(&got.fg) || got.fg.indexed.idx != kAnsiOf[fg & 7] + (fg & 8))
        return "fg index";
    if (!VTERM_COLOR_IS_INDEXED(&got.bg) || got.bg.indexed.idx != kAnsiOf[bg]) return "bg index";
    return {};
}

void ExpectScreen(Vt& vt, ColorMode mode, const std::vector<PcCell>& grid, const char* when) {
    int bad = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const PcCell& want = grid[static_cast<size_t>(r * kCols + c)];
            std::string m = Mismatch(mode, vt.Cell(r, c), want);
            // Only the first five differences are reported, so that one misplaced line does not
            // flood the log. The test has failed by then anyway.
            if (!m.empty() && bad++ < 5)
                ADD_FAILURE() << when << ": cell " << r + 1 << "," << c + 1 << " " << m << " (ch "
                              << int(want.ch) << " attr " << int(want.attr) << ")";
        }
    EXPECT_EQ(vt.scrolled, 0) << when;
}

// Every character and every attribute, a frame of box characters, the bottom-right cell used.
std::vector<PcCell> MixedScreen() {
    std::vector<PcCell> g(kRows * kCols);
    // As 7 is odd, the attribute takes all 256 values in each run of 256 cells. Adding i/256 pairs
    // a character with a new attribute in the next run: character 1 has 7 at cell 1 and 8 at cell
    // 257.
    for (int i = 0; i < kRows * kCols; ++i) {
        g[i].ch = static_cast<uint8_t>(i % 256);
        g[i].attr = static_cast<uint8_t>((i * 7 + i / 256) % 256);
    }
    for (int c = 0; c < kCols; ++c) {
        g[c] = {0xCD, 0x1F};
        g[(kRows - 1) * kCols + c] = {0xCD, 0x1F};
    }
    g[0] = {0xC9, 0x1F};
    g[kCols - 1] = {0xBB, 0x1F};
    // Set after the loop, which also writes this cell, and with its own colours so that the corner
    // differs from the rest of the frame.
    g[kRows * kCols - 1] = {0xBC, 0x4E};
    return g;
}

class RenderModes : public ::testing::TestWithParam<ColorMode> {};

// A full paint, then rounds of scattered and clustered changes with the cursor moving and
// blinking on and off: the emulated screen must equal the grid after each frame.
TEST_P(RenderModes, EmulatedScreenFollowsTheGrid) {
    ColorMode mode = GetParam();
    Vt vt;
    Renderer r;
    r.mode = mode;
    std::vector<PcCell> grid = MixedScreen();
    // RenderFrame takes the cursor counted from 1 and the emulator reports it from 0, so 25,80 is
    // read back as 24,79.
    vt.Feed(RenderFrame(r, grid.data(), kRows, kCols, 25, 80, true));
    ExpectScreen(vt, mode, grid, "first frame");
    EXPECT_EQ(vt.Cursor().row, 24);
    EXPECT_EQ(vt.Cursor().col, 79);
    EXPECT_EQ(vt.cursorVisible, 1);

    // The fixed seed repeats the same rounds on every run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        int changes = 1 + static_cast<int>(rng() % 60);
        for (int k = 0; k < changes; ++k) {
            size_t at = rng() % grid.size();
            int len = 1 + static_cast<int>(rng() % 6);
            // A run covers up to six cells, may cross a row's end and stops at the end of the
            // grid. About two cells in three take the attribute of the run's first cell, which
            // gives stretches of equal colour as well as abrupt changes.
            for (int j = 0; j < len && at + j < grid.size(); ++j)
                grid[at + j] = {static_cast<uint8_t>(rng()),
                                static_cast<uint8_t>(rng() % 3 ? grid[at].attr : rng())};
        }
        // Every fifth round puts a letter in the bottom-right cell, which random changes would
        // seldom reach.
        if (round % 5 == 0) grid.back() = {static_cast<uint8_t>('A' + round % 26), 0x70};
        int crow = 1 + static_cast<int>(rng() % kRows), ccol = 1 + static_cast<int>(rng() % kCols);
        bool visible = rng() % 2;
        vt.Feed(RenderFrame(r, grid.data(), kRows, kCols, crow, ccol, visible));
        std::string when = "round " + std::to_string(round);
        ExpectScreen(vt, mode, grid, when.c_str());
        EXPECT_EQ(vt.cursorVisible, visible ? 1 : 0) << when;
        // The position is checked only for a visible cursor, since a hidden one may stay wherever
        // painting ended.
        if (visible) {
            EXPECT_EQ(vt.Cursor().row, crow - 1) << when;
            EXPECT_EQ(vt.Cursor().col, ccol - 1) << when;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, RenderModes,
                         ::testing::Values(ColorMode::Ansi16, ColorMode::TrueColor,
                                           ColorMode::Mono),
                         [](const auto& p) {
                             // These become part of the test names, which must be unique and may
                             // hold only letters, digits and underscores.
                             switch (p.param) {
                                 case ColorMode::Ansi16: return std::string("Ansi16");
                                 case ColorMode::TrueColor: return std::string("TrueColor");
                                 default: return std::string("Mono");
                             }
                         });

TEST(Render, UnchangedFrameIsEmptyAndOneLineCostsAboutOneLine) {
    Renderer r;
    std::vector<PcCell> grid(kRows * kCols, PcCell{' ', 0x07});
    // This frame only gives the renderer a screen to compare with; its output is not needed.
    RenderFrame(r, grid.data(), kRows, kCols, 1, 1, false);
    EXPECT_EQ(RenderFrame(r, grid.data(), kRows, kCols, 1, 1, false), "");
    // Columns 10 to 68 make 59 cells of one attribute, each a single byte of output. The limit
    // below leaves 24 bytes for the cursor move and the colour change.
    for (int c = 10; c < 69; ++c) grid[9 * kCols + c] = {static_cast<uint8_t>('a' + c % 26), 0x1E};
    std::string out = RenderFrame(r, grid.data(), kRows, kCols, 1, 1, false);
    EXPECT_GE(out.size(), 59u);
    EXPECT_LE(out.size(), 59u + 24u) << out;
    EXPECT_EQ(RenderFrame(r, grid.data(), kRows, kCols, 1, 1, false), "");
}

TEST(Render, CursorVisibilityIsSentOnlyWhenItChanges) {
    Renderer r;
    std::vector<PcCell> grid(kRows * kCols);
    std::string first = RenderFrame(r, grid.data(), kRows, kCols, 3, 4, true);
    EXPECT_NE(first.find("\x1b[?25h"), std::string::npos);
    EXPECT_EQ(RenderFrame(r, grid.data(), kRows, kCols, 3, 4, true), "");
    // One column to the right takes the short relative move and not a full address.
    EXPECT_EQ(RenderFrame(r, grid.data(), kRows, kCols, 3, 5, true), "\x1b[C");
    EXPECT_EQ(RenderFrame(r, grid.data(), kRows, kCols, 3, 5, false), "\x1b[?25l");
    EXPECT_EQ(RenderFrame(r, grid.data(), kRows, kCols, 9, 9, false), "");  // hidden: no move
    // The move held back while the cursor was hidden is made now, before the cursor is shown, so
    // it does not appear at its old place.
    EXPECT_EQ(RenderFrame(r, grid.data(), kRows, kCols, 9, 9, true), "\x1b[9;9H\x1b[?25h");
}

TEST(Render, InvalidateAndResizeRepaintEverything) {
    Renderer r;
    std::vector<PcCell> grid(kRows * kCols, PcCell{'x', 0x07});
    // The rendition is reset before erasing because many terminals fill erased cells with the
    // current background.
    const std::string clear = "\x1b[0m\x1b[H\x1b[2J";
    EXPECT_NE(RenderFrame(r, grid.data(), kRows, kCols, 1, 1, false).find(clear),
              std::string::npos);
    EXPECT_EQ(RenderFrame(r, grid.data(), kRows, kCols, 1, 1, false), "");
    RenderInvalidate(r);
    std::string again = RenderFrame(r, grid.data(), kRows, kCols, 1, 1, false);
    // The hide sequence is six bytes long, so the clear starts at offset 6.
    EXPECT_EQ(again.find(clear), 6u);  // after ?25l: the cursor state is forgotten too
    EXPECT_GE(again.size(), size_t{kRows * kCols});
    std::vector<PcCell> small(24 * kCols, PcCell{'x', 0x07});
    // The same renderer is used without invalidating it, and the cells are the same too: the
    // changed row count alone must bring on the full repaint.
    std::string resized = RenderFrame(r, small.data(), 24, kCols, 1, 1, false);
    EXPECT_EQ(resized.find(clear), 6u);
    EXPECT_GE(resized.size(), size_t{24 * kCols});
}

// After the bottom-right cell the terminal waits to wrap; the next change elsewhere must
// land where it belongs, not one line further (or scroll the screen).
TEST(Render, BottomRightCellThenAnotherChange) {
    Vt vt;
    Renderer r;
    std::vector<PcCell> grid(kRows * kCols);
    vt.Feed(RenderFrame(r, grid.data(), kRows, kCols, 1, 1, false));
    grid.back() = {'Z', 0x07};
    grid[(kRows - 1) * kCols + 0] = {'Y', 0x07};
    grid[5] = {'Q', 0x07};
    vt.Feed(RenderFrame(r, grid.data(), kRows, kCols, 1, 1, false));
    // The only change in this frame, so its cursor move starts from wherever the frame that wrote
    // the corner left the terminal.
    grid[(kRows - 1) * kCols + 1] = {'W', 0x07};
    vt.Feed(RenderFrame(r, grid.data(), kRows, kCols, 1, 1, false));
    // The renderer keeps its default mode here, which is checked as Ansi16. The check also fails
    // if anything scrolled.
    ExpectScreen(vt, ColorMode::Ansi16, grid, "after the corner");
}

}  // namespace
}  // namespace zk::platform
