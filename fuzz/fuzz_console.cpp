// Fuzz target for the console's reading of the processor's output: byte 0 says where the
// output is cut in two, the rest is what the processor wrote. Checks that the cursor stays in
// the window, that the only reply is the cursor position report, and that cutting the output
// anywhere (inside a sequence or a UTF-8 character) draws the same screen.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "screen/console.h"
#include "screen/console_child.h"
#include "screen/screen.h"

namespace {

struct Drawn {
    zk::ScreenBuffer cells;
    int x, y;
    std::string reply;
};

Drawn Draw(std::string_view bytes, size_t cut) {
    zk::ConWindow(3, 2, 78, 23);
    zk::ConTextAttr(0x1E);
    zk::ConClrScr();
    zk::ChildOutputState s;
    Drawn d;
    zk::ConWriteChild(s, bytes.substr(0, cut), d.reply);
    zk::ConWriteChild(s, bytes.substr(cut), d.reply);
    d.cells = zk::Screen.cells;
    d.x = zk::ConWhereX();
    d.y = zk::ConWhereY();
    return d;
}

// "ESC [ row ; col R", with the row and column inside the window.
bool Reports(const std::string& reply) {
    size_t i = 0;
    while (i < reply.size()) {
        if (reply.compare(i, 2, "\x1b[") != 0) return false;
        i += 2;
        int row = 0, col = 0;
        while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9')
            row = row * 10 + (reply[i++] - '0');
        if (i >= reply.size() || reply[i++] != ';') return false;
        while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9')
            col = col * 10 + (reply[i++] - '0');
        if (i >= reply.size() || reply[i++] != 'R') return false;
        if (row < 1 || row > 22 || col < 1 || col > 76) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        // The grid only: nothing goes to a terminal (a bell is written straight to it).
        zk::Screen.lineMode = false;
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        return true;
    }();
    (void)once;
    if (size < 1 || size > 8192) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    const Drawn whole = Draw(bytes, bytes.size());
    const Drawn split = Draw(bytes, cut);
    if (whole.x < 1 || whole.x > 76 || whole.y < 1 || whole.y > 22) std::abort();
    if (!Reports(whole.reply)) std::abort();
    if (whole.reply != split.reply || whole.x != split.x || whole.y != split.y) std::abort();
    for (size_t i = 0; i < whole.cells.size(); ++i)
        if (whole.cells[i].ch != split.cells[i].ch || whole.cells[i].attr != split.cells[i].attr)
            std::abort();
    // Nothing is drawn outside the window.
    for (int r = 1; r <= zk::kRows; ++r)
        for (int c = 1; c <= zk::kCols; ++c)
            if ((r < 2 || r > 23 || c < 3 || c > 78) &&
                (zk::CellAt(r, c).ch != 0 && zk::CellAt(r, c).ch != ' '))
                std::abort();
    return 0;
}
