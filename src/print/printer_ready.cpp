// The printer-ready check. The printer counts as ready when its output can be delivered:
// the LPT1 file can be opened for writing, or the print command can be found.
#include "print/printer_ready.h"

#include <cstdint>
#include <string>

#include "core/state.h"
#include "platform/keycodes.h"
#include "platform/printer.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace zk {

namespace {

constexpr uint8_t kBlink = 0x80;

// The warning box, 47 columns from column 16 on rows 10 to 13, the frame still and the two
// texts blinking.
void DrawWarningBox(uint8_t attr) {
    const std::string rule(43, '\xCD');
    PutString(10, 16, attr, " \xC9" + rule + "\xBB ");
    PutString(11, 16, attr, " \xBA           Bring Printer on-line           \xBA ");
    PutString(12, 16, attr, " \xBA         and press any key, or ESC         \xBA ");
    PutString(13, 16, attr, " \xC8" + rule + "\xBC ");
    PutString(11, 29, attr | kBlink, "Bring Printer On-line");
    PutString(12, 27, attr | kBlink, "and press any key, or ESC");
}

}  // namespace

bool PrinterReady() {
    // The frame never blinks: the blink bit is taken off the prompt colour for it.
    const uint8_t attr = Config.PromptColor & static_cast<uint8_t>(~kBlink);
    for (;;) {
        if (platform::PrinterCanDeliver()) return true;
        ConWrite("\a");
        DrawWarningBox(attr);
        // An extended key is taken whole, so that its code is never mistaken for Esc.
        const uint8_t key = ReadWholeKey();
        if (key == platform::kEsc || key == platform::kCtrlC) return false;
    }
}

}  // namespace zk
