#include "extract/run_processor.h"

#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pty.h"
#include "platform/terminal.h"
#include "screen/console.h"
#include "screen/console_child.h"
#include "screen/screen.h"

namespace zk {

int RunProcessor(const std::vector<std::string>& argv) {
    // The processor's terminal is as tall as the part of the screen the user sees, and knows
    // no control sequences beyond the cursor position query.
    int rows = ScreenRowsInUse();
    const std::vector<std::string> environment = {"TERM=dumb", "LINES=" + std::to_string(rows),
                                                  "COLUMNS=" + std::to_string(kCols)};
    platform::PtyChild child;
    std::string error;
    if (!platform::PtySpawn(child, argv, environment, rows, kCols, error)) {
        ConWriteLn(platform::Utf8ToCp437Safe(error));
        return -1;
    }
    // The processor's screen takes no mouse: the terminal's own selection works meanwhile.
    // Every key is the processor's, Ctrl-Z too.
    platform::TermMouse(false);
    Console.keysForChild = true;
    ChildOutputState output;
    uint8_t buf[4096];
    for (;;) {
        // The terminal went from 24 rows to 25 or back: the processor's terminal and the
        // console's window follow, so its output and its questions stay in sight.
        if (const int now = ScreenRowsInUse(); now != rows) {
            rows = now;
            platform::PtyResize(child, rows, kCols);
            ConWindowBottom(rows);
        }
        // The user's keys: every one the console has decoded goes to the processor (a mouse
        // report that came before reporting stopped does not).
        while (KeyPressed()) {
            uint8_t ch = ReadKey();
            uint8_t code = ch == 0 ? ReadKey() : 0;
            if (LastMouse().kind != platform::MouseKind::None) continue;
            platform::PtyWrite(child, ChildKeyBytes(ch, code));
        }
        int n = platform::PtyRead(child, buf, sizeof buf);
        if (n < 0) break;
        if (n > 0) {
            std::string reply;
            ConWriteChild(output,
                          std::string_view(reinterpret_cast<char*>(buf), static_cast<size_t>(n)),
                          reply);
            if (!reply.empty()) platform::PtyWrite(child, reply);
            ScreenFlushThrottled();
            continue;
        }
        // Nothing to do: show everything, then sleep until the processor writes, the user
        // types, or a lone Esc has waited long enough to count as the Esc key.
        ScreenFlush();
        platform::PtyPoll(child, platform::TermInputFd(), platform::TermKeyDeadline());
    }
    int status = platform::PtyFinish(child);
    Console.keysForChild = false;
    platform::TermMouse(true);
    ScreenFlush();
    return status;
}

}  // namespace zk
