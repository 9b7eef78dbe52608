// Bytes sent to the terminal for the browser's everyday screen changes, measured by running
// the real browser operations on the cell grid and the real renderer on the result. A full
// repaint is the yardstick; an idle pass of the help-panel loop must cost nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "browser/help_panels.h"
#include "browser/main_screen.h"
#include "browser/navigation.h"
#include "catalog/catalog.h"
#include "core/state.h"
#include "platform/render.h"
#include "screen/screen.h"

using namespace zk;

namespace {

// The final resize makes every row exactly 59 characters, cutting or padding as needed.
std::string MakeLine(int i) {
    char buf[80];
    std::snprintf(buf, sizeof buf, " M%03d.TXT    %10d   Crunched  %7d  %3d%%  02 Jan 90", i,
                  i * 37, i * 20, 46);
    std::string s(buf);
    s.resize(59, ' ');
    return s;
}

void SetUpScreen(int members) {
    Config.LabelColor = 0x1E;
    Config.ListColor = 0x07;
    Config.NormalColor = 0x0F;
    Config.BarColor = 0x70;
    Config.HeadingColor = 0x1F;
    Config.FrameColor = 0x03;
    Config.BoxColor = 0x4F;
    Config.ProcessorPath = "/USR/LIB/ZELKOVAN/PKXARC";
    // Clears what the previous colour mode's run left behind, such as bar position and tags kept
    // in Browse, so each mode measures the same steps. It must come before the drawing calls,
    // which show this state.
    Browse = BrowseState{};
    Browse.ArchiveName = "BENCH";
    Browse.FilesText = std::to_string(members);
    Browse.BytesText = "67,710";
    Browse.MemberCount = members;
    // Catalog lines count from 1, so slot 0 is left alone.
    for (int i = 1; i <= members; ++i) Catalog.Lines[static_cast<size_t>(i)] = MakeLine(i);
    DrawMainScreen();
    ShowDestination("/TMP", "/tmp");
    FillStatusPanel();
    DrawCommandHelp();
}

// The renderer carries what it last sent from one frame to the next, so Frame gives the cost of
// the change since the previous call and not of the whole screen. Calling it twice without a
// change should give 0 the second time.
struct Meter {
    platform::Renderer r;
    size_t Frame() {
        return platform::RenderFrame(r, Screen.cells.data(), kRows, kCols, Screen.cursorRow,
                                     Screen.cursorCol, Screen.cursorVisible)
            .size();
    }
};

// Applies one change to the grid and prints the bytes of the frame that shows it.
size_t Report(const char* what, Meter& m, const std::function<void()>& change) {
    change();
    size_t bytes = m.Frame();
    std::printf("%-44s %7zu bytes\n", what, bytes);
    return bytes;
}

}  // namespace

int main() {
    int failures = 0;
    Screen.lastFlushMs = std::numeric_limits<int64_t>::max();  // keep TagAll off the terminal
    for (platform::ColorMode mode :
         {platform::ColorMode::Ansi16, platform::ColorMode::TrueColor, platform::ColorMode::Mono}) {
        const char* name = mode == platform::ColorMode::Ansi16      ? "16 colours"
                           : mode == platform::ColorMode::TrueColor ? "24-bit colour"
                                                                    : "monochrome";
        std::printf("== %s, 60-line catalog ==\n", name);
        SetUpScreen(60);
        Meter m;
        m.r.mode = mode;
        // Makes the renderer forget the terminal's contents, so the next frame sends everything.
        // That is why the full repaint below needs no change of its own.
        platform::RenderInvalidate(m.r);
        Report("full repaint (main screen, first page)", m, [] {});
        // Redraws the same panel over itself; any byte sent counts as a failure and decides the
        // exit status.
        if (Report("idle pass, no change (help panel redrawn)", m, [] { DrawCommandHelp(); }))
            ++failures;
        // The steps from here on depend on their order: each starts from the bar and page position
        // the one before it left. MoveBar takes key codes: 80 is Down, 72 Up, 81 PgDn and 71 Home.
        Report("Down within the page", m, [] { MoveBar(80); });
        Report("Up within the page", m, [] { MoveBar(72); });
        Report("PgDn to the bottom row (no page change)", m, [] { MoveBar(81); });
        Report("Down that scrolls the page by one line", m, [] { MoveBar(80); });
        Report("PgDn, page step of 18 lines", m, [] { MoveBar(81); });
        Report("Home, first page again", m, [] { MoveBar(71); });
        // TagLine leaves the follow-up key in Browse.KeyCode, and MoveBar then carries it out, so
        // both changes land in one frame.
        Report("T: tag, counters, follow-up Down", m, [] {
            TagLine();
            MoveBar(Browse.KeyCode);
        });
        Report("ALT panel shown", m, [] { DrawAltHelp(); });
        if (Report("idle pass, no change (ALT panel redrawn)", m, [] { DrawAltHelp(); }))
            ++failures;
        Report("normal panel back", m, [] { DrawCommandHelp(); });
        Report("Alt-T on 60 lines, follow-up End", m, [] {
            TagAll();
            MoveBar(Browse.KeyCode);
        });

        // Time of the screen work alone and with its frame, for the common move.
        constexpr int kIters = 20000;
        auto t0 = std::chrono::steady_clock::now();
        // Down on even passes and Up on odd ones, so the bar swings between neighbouring lines
        // instead of running to the end of the list, where there would be nothing left to redraw.
        for (int k = 0; k < kIters; ++k) {
            MoveBar(k % 2 ? 72 : 80);
            m.Frame();
        }
        auto t1 = std::chrono::steady_clock::now();
        // The same loop with an unchanged panel: it measures drawing the panel and comparing the
        // grid, with nothing to send.
        for (int k = 0; k < kIters; ++k) {
            DrawCommandHelp();
            m.Frame();
        }
        auto t2 = std::chrono::steady_clock::now();
        auto us = [](auto d) { return std::chrono::duration<double, std::micro>(d).count(); };
        // Total time over the number of passes: 0.5 s for 20,000 passes would print 25.00 us.
        std::printf("%-44s %7.2f us\n", "Down/Up with its frame, each", us(t1 - t0) / kIters);
        std::printf("%-44s %7.2f us\n\n", "idle pass with its (empty) frame, each",
                    us(t2 - t1) / kIters);
    }
    if (failures) std::printf("FAIL: an idle pass wrote to the terminal\n");
    return failures ? 1 : 0;
}
