#include "screen/console.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/keycodes.h"
#include "platform/terminal.h"
#include "screen/screen.h"

namespace zk {

ConsoleState Console;

namespace {

void ScrollWindowUp() {
    const ConsoleState& c = Console;
    int width = c.winRight - c.winLeft + 1;
    for (int row = c.winTop; row < c.winBottom; ++row)
        for (int col = 0; col < width; ++col)
            CellAt(row, c.winLeft + col) = CellAt(row + 1, c.winLeft + col);
    FillBlock(c.winBottom, c.winLeft, 1, width, c.textAttr, ' ');
}

void LineFeed() {
    if (Screen.cursorRow >= Console.winBottom) {
        Screen.cursorRow = Console.winBottom;
        ScrollWindowUp();
    } else {
        ++Screen.cursorRow;
    }
}

// Line mode: the character goes to the terminal as it stands, below what it showed at start.
void EchoToTerminal(uint8_t ch) {
    if (ch == 7 || ch == 8 || ch == 10 || ch == 13) {
        platform::TermWrite(std::string(1, static_cast<char>(ch)));
        return;
    }
    platform::TermWrite(
        platform::RenderText(Screen.renderer, std::string(1, static_cast<char>(ch))));
}

void PutOne(uint8_t ch) {
    if (Screen.lineMode && ch != 7) EchoToTerminal(ch);
    switch (ch) {
        case 7: platform::TermWrite("\a"); return;
        case 8:
            if (Screen.cursorCol > Console.winLeft) --Screen.cursorCol;
            return;
        case 10: LineFeed(); return;
        case 13: Screen.cursorCol = Console.winLeft; return;
        default: break;
    }
    Cell& cell = CellAt(Screen.cursorRow, Screen.cursorCol);
    cell.ch = ch;
    cell.attr = Console.textAttr;
    if (++Screen.cursorCol > Console.winRight) {
        Screen.cursorCol = Console.winLeft;
        LineFeed();
    }
}

// The terminal has gone away: nobody is left to answer, so the program ends (the exit
// handlers put the terminal back).
[[noreturn]] void InputGone() {
    ScreenFlush();
    std::exit(0);
}

// Under the too-small notice nothing the program shows can be seen, so no key is carried
// out; Alt-X and Ctrl-C, which the notice offers (F10 and xterm's eight-bit Alt-X, "ø", as
// well), end the program at once as the exit does when its question is answered N (the
// question could not be seen either). Ctrl-Z still suspends.
void KeysUnderNotice(const platform::TermKeys& got) {
    const std::string& out = got.keys;
    size_t nextTyped = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        const uint8_t ch = static_cast<uint8_t>(out[k]);
        const uint8_t code = ch == 0 && k + 1 < out.size() ? static_cast<uint8_t>(out[k + 1]) : 0;
        char32_t typed = 0;
        while (nextTyped < got.typed.size() && got.typed[nextTyped].first < k) ++nextTyped;
        if (nextTyped < got.typed.size() && got.typed[nextTyped].first == k)
            typed = got.typed[nextTyped].second;
        const char letter = ch != 0 ? platform::EightBitAltLetter(typed) : 0;
        const bool altX = code == platform::AltLetter('X') || code == platform::kF10 ||
                          letter == 'x' || letter == 'X';
        if (ch == platform::kCtrlC || altX) {
            platform::TermRestore();
            std::exit(0);
        }
        if (ch == platform::kCtrlZ) platform::TermSuspend();
        if (ch == 0) ++k;  // an extended key is taken whole
    }
}

// Reads what the terminal has, decoded into keys; never blocks longer than timeoutMs.
void Poll(int timeoutMs) {
    if (Console.inputClosed) InputGone();
    platform::TermKeys got;
    if (platform::TermReadKeys(timeoutMs, got) < 0) Console.inputClosed = true;
    if (Screen.tooSmall && !got.keys.empty()) {
        KeysUnderNotice(got);
        got = {};
    }
    size_t next = 0;       // the next character without a PC glyph
    size_t nextTyped = 0;  // the next character beyond ASCII
    size_t nextMouse = 0;  // the next mouse report
    bool code = false;     // this byte is the code of an extended key
    for (size_t k = 0; k < got.keys.size(); ++k) {
        const uint8_t ch = static_cast<uint8_t>(got.keys[k]);
        // Ctrl-Z suspends wherever the program waits for a key, unless the key is another
        // program's.
        if (ch == platform::kCtrlZ && !code && !Console.keysForChild) {
            platform::TermSuspend();
            continue;
        }
        QueuedKey key{ch, 0, 0, {}};
        if (next < got.unmapped.size() && got.unmapped[next].first == k)
            key.text = got.unmapped[next++].second;
        if (nextTyped < got.typed.size() && got.typed[nextTyped].first == k)
            key.typed = got.typed[nextTyped++].second;
        if (nextMouse < got.mouse.size() && got.mouse[nextMouse].first == k)
            key.mouse = got.mouse[nextMouse++].second;
        Console.keys.push_back(key);
        code = ch == 0 && !code;
    }
    if (Console.inputClosed && Console.keys.empty()) InputGone();
}

}  // namespace

void ConWindow(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > kCols || bottom > kRows || left > right || top > bottom)
        return;
    Console.winLeft = left;
    Console.winTop = top;
    Console.winRight = right;
    Console.winBottom = bottom;
    Screen.cursorRow = top;
    Screen.cursorCol = left;
}

void ConWindowBottom(int bottom) {
    ConsoleState& c = Console;
    if (bottom < c.winTop || bottom > kRows || bottom == c.winBottom) return;
    // The line being written stays in the window: a window that shrinks above the cursor
    // scrolls up under it first.
    while (Screen.cursorRow > bottom) {
        ScrollWindowUp();
        --Screen.cursorRow;
    }
    // Rows the window gains start blank, as a cleared window's rows are.
    if (bottom > c.winBottom)
        FillBlock(c.winBottom + 1, c.winLeft, bottom - c.winBottom, c.winRight - c.winLeft + 1,
                  c.textAttr, ' ');
    c.winBottom = bottom;
}

void ConTextAttr(uint8_t attr) { Console.textAttr = attr; }

void ConClrScr() {
    ClaimScreen();
    FillBlock(Console.winTop, Console.winLeft, Console.winBottom - Console.winTop + 1,
              Console.winRight - Console.winLeft + 1, Console.textAttr, ' ');
    Screen.cursorRow = Console.winTop;
    Screen.cursorCol = Console.winLeft;
}

void ConGotoXY(int x, int y) {
    ClaimScreen();
    int col = Console.winLeft + x - 1;
    int row = Console.winTop + y - 1;
    if (x < 1 || y < 1 || col > Console.winRight || row > Console.winBottom) return;
    Screen.cursorRow = row;
    Screen.cursorCol = col;
}

int ConWhereX() { return Screen.cursorCol - Console.winLeft + 1; }
int ConWhereY() { return Screen.cursorRow - Console.winTop + 1; }

void ConWrite(std::string_view text) {
    for (char ch : text) PutOne(static_cast<uint8_t>(ch));
}

void ConWriteLn(std::string_view text) {
    ConWrite(text);
    PutOne(13);
    PutOne(10);
}

namespace {

// Line input: false when Esc (if it cancels) or Ctrl-C abandoned the line, which is then
// empty.
bool ReadLine(size_t maxLen, bool escCancels, std::string& line) {
    // Each character as the host spells it (UTF-8); the screen shows its PC glyph, or the
    // replacement glyph for one that has none.
    std::vector<std::string> typed;
    bool given = true;
    for (;;) {
        uint8_t ch = ReadWholeKey();
        if (ch == 0) continue;  // extended keys have no place in a line
        if (ch == platform::kEnter) break;
        if (ch == platform::kCtrlC || (ch == platform::kEsc && escCancels)) {
            typed.clear();
            given = false;
            break;
        }
        if (ch == platform::kBackspace) {
            if (!typed.empty()) {
                typed.pop_back();
                ConWrite("\b \b");
            }
            continue;
        }
        if (ch < 32 || ch == platform::kEsc) continue;
        if (typed.size() >= maxLen) continue;
        std::string host;
        if (Console.last.text != 0)
            platform::AppendUtf8(host, Console.last.text);
        else
            host = platform::Cp437ToUtf8(std::string(1, static_cast<char>(ch)));
        typed.push_back(std::move(host));
        PutOne(ch);
    }
    ConWriteLn();
    line.clear();
    for (const std::string& piece : typed) line += piece;
    return given;
}

}  // namespace

std::string ConReadLn(size_t maxLen) {
    // Ctrl-C abandons the line: it ends as an empty one.
    std::string line;
    ReadLine(maxLen, false, line);
    return line;
}

bool ConReadLnOrCancel(size_t maxLen, std::string& line) { return ReadLine(maxLen, true, line); }

bool KeyPressed() {
    if (Console.keys.empty()) Poll(0);
    return !Console.keys.empty();
}

uint8_t ReadKey() {
    while (Console.keys.empty()) WaitForInput(-1);
    Console.last = Console.keys.front();
    Console.keys.pop_front();
    return Console.last.ch;
}

uint8_t ReadWholeKey() {
    const uint8_t ch = ReadKey();
    if (ch == 0) ReadKey();
    return ch;
}

uint8_t ReadAnyKey() {
    for (;;) {
        uint8_t ch;
        while ((ch = ReadKey()) == 0) {}
        // A click or a turn of the wheel is no key: scrolling past the end of the viewer
        // must not leave it.
        if (Console.last.mouse.kind == platform::MouseKind::None) return ch;
    }
}

void WaitForInput(int timeoutMs) {
    ScreenFlush();
    Poll(timeoutMs);
}

bool AltHeld() { return platform::TermAltHeld(); }

uint8_t EightBitAltCode() {
    const char letter = platform::EightBitAltLetter(Console.last.typed);
    return letter != 0 ? platform::AltLetter(letter) : 0;
}

const platform::MouseEvent& LastMouse() { return Console.last.mouse; }

}  // namespace zk
