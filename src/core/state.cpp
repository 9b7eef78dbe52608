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
    platform::TermRestore();
    std::exit(code);
}

void Abort(std::string_view message, int code) {
    // The program's screen goes first; the line is the last word on the normal screen, in
    // the terminal's own colours. Text the console wrote there may have left a line open.
    const bool openLine = Screen.lineMode && Screen.cursorCol != 1;
    platform::TermRestore();
    std::string line = openLine ? "\r\n" : "";
    line += platform::RenderText(Screen.renderer, "ABORT: " + platform::Utf8ToCp437Safe(message));
    line += "\r\n";
    platform::TermWrite(line);
    // Callers (scripts, `zelkovan x && ...`) see a failure unless the user chose to leave.
    std::exit(code);
}

std::string ClippedAtStart(std::string text, size_t width) {
    constexpr char kClipMark = '\x11';
    if (text.size() <= width) return text;
    return kClipMark + text.substr(text.size() - (width - 1));
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

}  // namespace zk
