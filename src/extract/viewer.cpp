#include "extract/viewer.h"

#include "core/state.h"
#include "platform/cp437.h"
#include "platform/io.h"
#include "platform/keycodes.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace zk {

namespace {

constexpr uint8_t kCtrlZ = 26;
constexpr int kPageLines = 23;
constexpr const char* kMorePrompt = " -More- Press SPACE for line, ENTER for page, ESC to abort. ";
constexpr const char* kEndOfFile = "End of file -";
constexpr const char* kEscPressed = " ESC pressed, viewing aborted -";
constexpr const char* kReturnPrompt = " Press any key to return to Zelkovan...";

// Reads the next piece of the file once what was read before has been shown.
void Refill(ViewerText& t) {
    if (t.pos < t.data.size() || !t.more) return;
    t.data.resize(65536);
    t.pos = 0;
    const size_t n = platform::ReadOrStop(t.fd, t.data.data(), t.data.size(), t.path);
    t.data.resize(n);
    if (n == 0) t.more = false;
}

// The next byte without taking it; -1 at the end of the file.
int Peek(ViewerText& t) {
    Refill(t);
    return t.pos < t.data.size() ? static_cast<uint8_t>(t.data[t.pos]) : -1;
}

// The pager's state while one file is shown.
struct ViewerState {
    ViewerText text;
    int lineCount = 0;  // lines of the current page so far, 0 to 23
    uint8_t key = 0;    // the last key read at the prompt
    std::string endMessage;
};

// Reads keys until Space, Enter or Esc (or Ctrl-C, taken as Esc); an extended key is taken
// whole and ignored. The mouse wheel turned down is Space.
uint8_t ReadPagerKey() {
    for (;;) {
        const uint8_t k = ReadWholeKey();
        if (k == ' ' || k == platform::kEnter || k == platform::kEsc) return k;
        if (k == platform::kCtrlC) return platform::kEsc;
        if (k == 0 && LastMouse().kind == platform::MouseKind::WheelDown) return ' ';
    }
}

void ShowNextLine(ViewerState& v) {
    std::string line = ViewerReadLine(v.text);
    if (v.lineCount == kPageLines) {
        PutString(25, 1, Config.PromptColor, kMorePrompt);
        v.key = ReadPagerKey();
        if (v.key == platform::kEsc) {
            v.endMessage = kEscPressed;
            return;
        }
        if (v.key == ' ') {
            v.lineCount = kPageLines - 1;
            ConWriteLn();
        } else {
            v.lineCount = 0;
            ConClrScr();
        }
    }
    // The last row of the window takes its line without a line end, so it does not scroll.
    if (v.lineCount == kPageLines - 1)
        ConWrite(line);
    else
        ConWriteLn(line);
    ++v.lineCount;
    if (ViewerAtEnd(v.text)) v.endMessage = kEndOfFile;
}

}  // namespace

bool ViewerAtEnd(ViewerText& t) {
    int c = Peek(t);
    return c < 0 || c == kCtrlZ;
}

std::string ViewerReadLine(ViewerText& t) {
    std::string line;
    for (int c = Peek(t); c >= 0 && c != '\r' && c != '\n' && c != kCtrlZ; c = Peek(t)) {
        if (line.size() < kViewerLineWidth) line += static_cast<char>(c);
        ++t.pos;
    }
    int c = Peek(t);
    if (c == '\r') {
        ++t.pos;
        if (Peek(t) == '\n') ++t.pos;
    } else if (c == '\n') {
        ++t.pos;
    }
    return line;
}

void ViewFile(std::string_view path) {
    const std::string hostPath(path);
    // The title is the path shown as code page 437, at most what fits after column 1.
    const std::string shown = platform::Utf8ToCp437(hostPath);
    HideCursor();
    ViewerState v;
    const int fd = platform::OpenRegularFile(hostPath);
    if (fd < 0) Abort(shown + " does not exist...");
    v.text.fd = fd;
    v.text.more = true;
    v.text.path = hostPath;

    ConWindow(1, 1, kCols, kRows);
    ConClrScr();
    FillBlock(1, 1, 1, kCols, Config.HeadingColor, ' ');
    FillBlock(25, 1, 1, kCols, Config.PromptColor, ' ');
    PutString(1, 2, Config.HeadingColor, shown.substr(0, kCols - 1));
    PutString(1, 62, Config.HeadingColor, " Press ESC to abort");
    ConWindow(1, 2, kCols, 24);
    ConClrScr();

    while (!ViewerAtEnd(v.text) && v.key != platform::kEsc) ShowNextLine(v);
    platform::CloseOrStop(fd, hostPath);
    if (v.endMessage.empty()) v.endMessage = kEndOfFile;

    FillBlock(25, 1, 1, kCols, Config.PromptColor, ' ');
    PutString(25, 1, Config.PromptColor, v.endMessage + kReturnPrompt);
    ReadAnyKey();
    ConWindow(1, 1, kCols, kRows);
    platform::EraseOrStop(hostPath);
}

}  // namespace zk
