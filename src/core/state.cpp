#include "core/state.h"

#include <cstdlib>

#include "platform/cp437.h"
#include "platform/terminal.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace zk {

BrowseState Browse;
ConfigState Config;
DestinationState Dest;

void EndProgram(int code) {
    ScreenFlushAtEnd();
    platform::TermRestore();
    std::exit(code);
}

void Abort(std::string_view message) {
    ShowCursor();
    ConWindow(1, 1, 80, 25);
    ConClrScr();
    ConGotoXY(1, 24);
    ConWrite("ABORT: ");
    ConWriteLn(platform::Utf8ToCp437Safe(message));
    // The program did not do what it was asked: callers (scripts, `zelkovan x && ...`) see
    // a failure.
    EndProgram(1);
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

}  // namespace zk
