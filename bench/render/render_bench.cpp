// Bytes and time per flush of the renderer for the shell's typical screens: a first paint of
// a framed 80x25 screen, one 59-character catalog line rewritten in the bar colour, and a
// flush with nothing changed.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/render.h"

using namespace zk::platform;

namespace {

constexpr int kRows = 25, kCols = 80;

// Row and column count from 0. Text is clipped at the right edge and does not wrap: five
// characters at column 78 write two cells. The row is not checked, so it must be 0 to 24.
void Put(std::vector<PcCell>& g, int row, int col, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < kCols; ++i)
        g[static_cast<size_t>(row * kCols + col) + i] = {static_cast<uint8_t>(text[i]), attr};
}

// A framed screen with a status panel, catalog lines and a help area.
std::vector<PcCell> MainScreen() {
    std::vector<PcCell> g(kRows * kCols, PcCell{' ', 0x07});
    // This loop and the next leave out the four corners, which are set separately below.
    for (int c = 1; c < kCols - 1; ++c) {
        g[c] = {0xCD, 0x07};
        g[5 * kCols + c] = {0xC4, 0x07};
        g[20 * kCols + c] = {0xC4, 0x07};
        g[24 * kCols + c] = {0xCD, 0x07};
    }
    for (int r = 1; r < kRows - 1; ++r) {
        g[r * kCols] = {0xBA, 0x07};
        g[r * kCols + kCols - 1] = {0xBA, 0x07};
    }
    g[0] = {0xC9, 0x07};
    g[kCols - 1] = {0xBB, 0x07};
    g[24 * kCols] = {0xC8, 0x07};
    g[24 * kCols + kCols - 1] = {0xBC, 0x07};
    Put(g, 1, 2, "Archive:", 0x0E);
    Put(g, 1, 12, "SAMPLE.ARC", 0x0F);
    Put(g, 2, 2, "Files:", 0x0E);
    Put(g, 2, 12, "14", 0x0F);
    Put(g, 3, 2, "Destination:", 0x0E);
    Put(g, 3, 16, "/home/user/unpacked", 0x0F);
    Put(g, 6, 2, " Name          Length  Method   Size  Ratio   Date    Time ", 0x70);
    for (int r = 7; r < 20; ++r) {
        char line[80];
        // Row 7 becomes FILE0007.TXT with length 8638, size 3969 and 7%. Up to row 19 the numbers
        // fit their fields, so each line is 62 characters and ends at column 63, clear of the
        // frame.
        std::snprintf(line, sizeof line,
                      " FILE%04d.TXT   %6d  Crunched %6d  %3d%%  01-02-89 12:%02d ", r, r * 1234,
                      r * 567, r % 60, r);
        Put(g, r, 2, line, 0x07);
    }
    Put(g, 21, 2, "Enter", 0x0E);
    Put(g, 21, 8, "View member   Space Tag   U Untag   L Log archive", 0x07);
    Put(g, 22, 2, "Alt", 0x0E);
    Put(g, 22, 6, "Extract, Tag all, Untag all, Destination, Print, eXit", 0x07);
    return g;
}

// Gives the mean over all repetitions, the call of f included. f receives the index so that it can
// alternate between frames.
template <typename F>
double MicrosPer(int reps, F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f(i);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / reps;
}

// One renderer serves all three measurements, and each relies on the frame the one before it left
// behind, so their order matters.
void Bench(ColorMode mode, const char* name) {
    const std::vector<PcCell> screen = MainScreen();
    std::vector<PcCell> barA = screen, barB = screen;
    // Columns 10 to 68 of row 10; only the attribute differs between barA and barB.
    for (int c = 10; c < 69; ++c) barB[10 * kCols + c].attr = 0x1E;  // 59 cells re-coloured
    size_t sink = 0;

    Renderer r;
    r.mode = mode;
    size_t paint = RenderFrame(r, screen.data(), kRows, kCols, 25, 1, false).size();
    double paintUs = MicrosPer(2000, [&](int) {
        // Without this, repetitions after the first would draw an unchanged screen and not a first
        // paint.
        RenderInvalidate(r);
        sink += RenderFrame(r, screen.data(), kRows, kCols, 25, 1, false).size();
    });

    // The last frame drawn equals barA, so this one differs from it in exactly the 59 recoloured
    // cells.
    size_t line = RenderFrame(r, barB.data(), kRows, kCols, 25, 1, false).size();
    double lineUs = MicrosPer(20000, [&](int i) {
        // Starts with barA because barB was just drawn; each repetition then changes the same 59
        // cells.
        const auto& g = (i % 2) ? barB : barA;
        sink += RenderFrame(r, g.data(), kRows, kCols, 25, 1, false).size();
    });

    // The loop ended on barB (index 19999 is odd), so this call only puts barA back. Its size is
    // overwritten by the next call, which draws an identical frame.
    size_t none = RenderFrame(r, barA.data(), kRows, kCols, 25, 1, false).size();
    none = RenderFrame(r, barA.data(), kRows, kCols, 25, 1, false).size();
    double noneUs = MicrosPer(20000, [&](int) {
        sink += RenderFrame(r, barA.data(), kRows, kCols, 25, 1, false).size();
    });

    std::printf(
        "%-10s first paint %6zu bytes %8.2f us | 59-char line recoloured %4zu bytes %6.2f us"
        " | no change %zu bytes %6.2f us\n",
        name, paint, paintUs, line, lineUs, none, noneUs);
    // Reading sink here keeps the summed sizes in use, so the timed calls cannot be dropped as
    // having no effect.
    if (sink == 1) std::puts("");
}

}  // namespace

int main() {
    // Each call makes its own Renderer, so no drawn frame carries over from one colour mode to the
    // next.
    Bench(ColorMode::Ansi16, "Ansi16");
    Bench(ColorMode::TrueColor, "TrueColor");
    Bench(ColorMode::Mono, "Mono");
    return 0;
}
