#include "extract/viewer.h"

#include <algorithm>

#include "browser/help_screen.h"
#include "browser/keymap.h"
#include "core/state.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/io.h"
#include "platform/keycodes.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace zk {

namespace {

constexpr uint8_t kCtrlZ = 26;
constexpr size_t kPiece = 65536;
// How far apart the index notes line starts (see ViewerLineIndex).
constexpr uint64_t kMarkLines = 64;
constexpr uint64_t kMarkBytes = 65536;

constexpr const char* kMorePrompt = " -More- Press SPACE for line, ENTER for page, ESC to abort. ";
constexpr const char* kEndOfFile = "End of file -";
constexpr const char* kEscPressed = " ESC pressed, viewing aborted -";
constexpr const char* kReturnPrompt = " Press any key to return to Zelkovan...";
constexpr const char* kFindPrompt = " Find: ";
constexpr int kFindColumn = 8;  // where the typed text starts, after kFindPrompt
constexpr size_t kMaxFind = kCols - kFindColumn;

// Reads the next piece of the file once what was read before has been shown.
void Refill(ViewerText& t) {
    if (t.pos < t.data.size() || !t.more) return;
    t.base += t.data.size();
    t.data.resize(kPiece);
    t.pos = 0;
    const size_t n = platform::ReadAtOrStop(t.fd, t.base, t.data.data(), kPiece, t.path);
    t.data.resize(n);
    // A short read is the end of the file: no read is made for nothing there.
    t.more = n == kPiece;
}

// Moves the position to an offset of the file, a point already read once.
void Seek(ViewerText& t, uint64_t offset) {
    if (offset >= t.base && offset <= t.base + t.data.size()) {
        t.pos = static_cast<size_t>(offset - t.base);
        return;
    }
    if (t.fd < 0) return;
    // The piece read holds the offset itself and what follows it.
    t.base = offset;
    t.data.clear();
    t.pos = 0;
    t.more = true;
    Refill(t);
}

// The next byte without taking it; -1 at the end of the file.
int Peek(ViewerText& t) {
    Refill(t);
    return t.pos < t.data.size() ? static_cast<uint8_t>(t.data[t.pos]) : -1;
}

// The position is at the start of line t.line: the index learns of it when it is new.
void NoteLineStart(ViewerText& t) {
    ViewerLineIndex& x = t.index;
    if (t.line <= x.lines) return;
    x.lines = t.line;
    const uint64_t at = t.base + t.pos;
    if (x.marks.empty() || t.line - x.marks.back().line >= kMarkLines ||
        (t.line - x.marks.back().line >= 2 && at - x.marks.back().offset >= kMarkBytes))
        x.marks.push_back({t.line, at});
}

// Reads the line at the position (its first 79 characters into line, when given) and goes
// past its end.
void TakeLine(ViewerText& t, std::string* line) {
    NoteLineStart(t);
    for (;;) {
        Refill(t);
        if (t.pos >= t.data.size()) break;
        const char* from = t.data.data() + t.pos;
        const char* end = t.data.data() + t.data.size();
        const char* p = from;
        while (p < end && *p != '\r' && *p != '\n' && *p != static_cast<char>(kCtrlZ)) ++p;
        if (line && line->size() < kViewerLineWidth)
            line->append(from,
                         std::min(static_cast<size_t>(p - from), kViewerLineWidth - line->size()));
        t.pos += static_cast<size_t>(p - from);
        if (p < end) break;
    }
    const int c = Peek(t);
    if (c == '\r') {
        ++t.pos;
        if (Peek(t) == '\n') ++t.pos;
    } else if (c == '\n') {
        ++t.pos;
    }
    ++t.line;
}

// The row of the viewer's prompt: the last row the terminal shows.
int PromptRow() { return ScreenRowsInUse(); }

// The pager's state while one file is shown.
struct ViewerState {
    ViewerText text;
    std::string title;   // the path as the heading shows it
    int promptRow = 25;  // the prompt's row; the page is the rows between it and the heading
    int pageRows = 23;
    uint64_t top = 1;  // the line on the page's first row
    int shown = 0;     // lines on the page, 0 to pageRows; the position is at line top + shown
    std::string endMessage;
    std::string found;  // the text of the last search (code page 437)
};

// The bar of the prompt row with a text on it.
void PromptLine(const ViewerState& v, std::string_view text) {
    FillBlock(v.promptRow, 1, 1, kCols, Config.PromptColor, ' ');
    PutString(v.promptRow, 1, Config.PromptColor, text);
}

// The heading, the prompt's bar and an empty page, for the rows the terminal shows now.
void DrawFrame(ViewerState& v) {
    v.promptRow = PromptRow();
    v.pageRows = v.promptRow - 2;
    ConWindow(1, 1, kCols, kRows);
    ConClrScr();
    FillBlock(1, 1, 1, kCols, Config.HeadingColor, ' ');
    FillBlock(v.promptRow, 1, 1, kCols, Config.PromptColor, ' ');
    PutString(1, 2, Config.HeadingColor, v.title.substr(0, kCols - 1));
    PutString(1, 62, Config.HeadingColor, " Press ESC to abort");
    ConWindow(1, 2, kCols, v.promptRow - 1);
    ConClrScr();
}

// Writes a line on the page's next row; the last row takes its line without a line end, so
// the page does not scroll.
void WriteOnPage(ViewerState& v, const std::string& line) {
    if (v.shown == v.pageRows - 1)
        ConWrite(line);
    else
        ConWriteLn(line);
    ++v.shown;
}

// A cleared page with the lines from first on, as many as the page holds or the text has.
void ShowPage(ViewerState& v, uint64_t first) {
    ConClrScr();
    v.top = first;
    v.shown = 0;
    ViewerSeekLine(v.text, first);
    while (v.shown < v.pageRows && !ViewerAtEnd(v.text)) WriteOnPage(v, ViewerReadLine(v.text));
}

// One line more at the bottom of a full page, which scrolls up by a row.
void ShowNextLine(ViewerState& v) {
    const std::string line = ViewerReadLine(v.text);
    ConWriteLn();
    v.shown = v.pageRows - 1;
    ++v.top;
    WriteOnPage(v, line);
}

// Reads keys at the prompt until one of the viewer's (ViewerKeys; the wheel turned down is
// Space, up is Up); any other key, an extended one taken whole, does nothing. None when the
// terminal's height changed meanwhile.
Command ReadPagerCommand(const ViewerState& v) {
    for (;;) {
        while (!KeyPressed()) {
            if (PromptRow() != v.promptRow) return Command::None;
            WaitForInput();
        }
        const uint8_t ch = ReadKey();
        const uint8_t code = ch == 0 ? ReadKey() : 0;
        if (ch == 0 && LastMouse().kind == platform::MouseKind::WheelDown) return Command::ViewLine;
        if (ch == 0 && LastMouse().kind == platform::MouseKind::WheelUp)
            return Command::ViewLineBack;
        if (const KeyBinding* key = BindingIn(ViewerKeys(), ch, code)) return key->command;
    }
}

// Asks for the text to find on the prompt row: false when Esc or Ctrl-C cancels; Enter
// alone keeps the last text.
bool AskFindText(ViewerState& v) {
    PromptLine(v, kFindPrompt);
    const uint8_t attr = Console.textAttr;
    ConTextAttr(Config.PromptColor);
    ConWindow(kFindColumn, v.promptRow, kCols, v.promptRow);
    ShowCursor();
    std::string typed;
    const bool given = ConReadLnOrCancel(kMaxFind, typed);
    HideCursor();
    ConTextAttr(attr);
    ConWindow(1, 2, kCols, v.promptRow - 1);
    if (given && !typed.empty()) v.found = platform::Utf8ToCp437(typed);
    return given;
}

// The page that starts with the next line after the page's first that holds the text; when
// none does, a message says so until a key is pressed and the page stays.
void FindForward(ViewerState& v) {
    if (!v.found.empty() && ViewerSeekLine(v.text, v.top + 1)) {
        while (!ViewerAtEnd(v.text)) {
            const uint64_t n = v.text.line;
            if (platform::HoldsIgnoringCase(ViewerReadLine(v.text), v.found)) return ShowPage(v, n);
        }
    }
    if (!v.found.empty()) {
        PromptLine(v, " No line further on holds " + v.found + ". Press any key");
        ReadAnyKey();
    }
    ShowPage(v, v.top);  // the same page, with the position after it again
}

void Act(ViewerState& v, Command command) {
    const uint64_t page = static_cast<uint64_t>(v.pageRows);
    switch (command) {
        case Command::ViewLine: return ShowNextLine(v);
        case Command::ViewPage: return ShowPage(v, v.top + static_cast<uint64_t>(v.shown));
        case Command::ViewLineBack:
            if (v.top > 1) ShowPage(v, v.top - 1);
            return;
        case Command::ViewPageBack:
            if (v.top > 1) ShowPage(v, v.top > page ? v.top - page : 1);
            return;
        case Command::ViewFirst:
            if (v.top > 1) ShowPage(v, 1);
            return;
        case Command::ViewLast: {
            const uint64_t lines = ViewerLineCount(v.text);
            return ShowPage(v, lines > page ? lines - page + 1 : 1);
        }
        case Command::ViewFind:
            if (AskFindText(v)) return FindForward(v);
            return ShowPage(v, v.top);
        case Command::ViewFindAgain:
            if (!v.found.empty()) FindForward(v);
            return;
        case Command::ViewHelp:
            return ShowHelpScreen({{"Viewer", KeyHelpLines(ViewerKeys(), true)}});
        default: return;
    }
}

}  // namespace

bool ViewerAtEnd(ViewerText& t) {
    const int c = Peek(t);
    const bool end = c < 0 || c == kCtrlZ;
    if (end) {
        t.index.complete = true;
        t.index.lines = t.line - 1;
    }
    return end;
}

std::string ViewerReadLine(ViewerText& t) {
    std::string line;
    TakeLine(t, &line);
    return line;
}

bool ViewerSeekLine(ViewerText& t, uint64_t n) {
    if (n < 1) n = 1;
    const auto& marks = t.index.marks;
    // The last note at or before line n; reading on from the position is as good when it
    // lies between that note and line n.
    auto after =
        std::upper_bound(marks.begin(), marks.end(), n,
                         [](uint64_t k, const ViewerLineIndex::Mark& m) { return k < m.line; });
    if (after != marks.begin()) {
        const ViewerLineIndex::Mark& m = *(after - 1);
        if (t.line < m.line || t.line > n) {
            Seek(t, m.offset);
            t.line = m.line;
        }
    } else if (t.line > n) {
        Seek(t, 0);
        t.line = 1;
    }
    while (t.line < n && !ViewerAtEnd(t)) TakeLine(t, nullptr);
    return t.line == n && !ViewerAtEnd(t);
}

uint64_t ViewerLineCount(ViewerText& t) {
    if (!t.index.complete) ViewerSeekLine(t, UINT64_MAX);
    return t.index.lines;
}

void ViewFile(std::string_view path) {
    const std::string hostPath(path);
    HideCursor();
    ViewerState v;
    // The title is the path shown as code page 437, at most what fits after column 1.
    v.title = platform::Utf8ToCp437(hostPath);
    const int fd = platform::OpenRegularFile(hostPath);
    if (fd < 0) Abort(v.title + " does not exist...");
    v.text.fd = fd;
    v.text.more = true;
    v.text.path = hostPath;

    DrawFrame(v);
    ShowPage(v, 1);
    for (;;) {
        if (ViewerAtEnd(v.text)) {
            v.endMessage = kEndOfFile;
            break;
        }
        PromptLine(v, kMorePrompt);
        const Command command = ReadPagerCommand(v);
        if (command == Command::ViewLeave) {
            v.endMessage = kEscPressed;
            break;
        }
        if (command == Command::None) {  // the terminal's height changed: the page follows it
            DrawFrame(v);
            ShowPage(v, v.top);
            continue;
        }
        Act(v, command);
    }
    platform::CloseOrStop(fd, hostPath);

    PromptLine(v, v.endMessage + kReturnPrompt);
    ReadAnyKey();
    ConWindow(1, 1, kCols, kRows);
    platform::EraseOrStop(hostPath);
}

}  // namespace zk
