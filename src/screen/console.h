// The console: the line-oriented text device of the run-time library, drawing into the
// same cell grid as the screen operations. Window, text attribute, write with bell,
// backspace, line feed and carriage return, scrolling, clear, cursor placement, line input,
// key waiting and key reading.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace zk {

// One character of the PC key stream and what came with it.
struct QueuedKey {
    uint8_t ch = 0;
    char32_t text = 0;           // the character typed when it has no PC glyph (ch is then the
                                 // replacement glyph), else 0
    char32_t typed = 0;          // a character beyond ASCII as it came (platform::KeyDecoder::
                                 // typed), else 0
    platform::MouseEvent mouse;  // the mouse report whose code byte (kMouseCode) ch is, else None
};

struct ConsoleState {
    int winLeft = 1, winTop = 1, winRight = 80, winBottom = 25;  // window, screen coordinates
    uint8_t textAttr = 0x07;
    std::deque<QueuedKey> keys;  // PC key stream waiting to be read
    QueuedKey last;              // the key ReadKey returned last
    bool inputClosed = false;    // the terminal went away
    // Another program has the keys (the processor runs): Ctrl-Z is one of them, not the
    // program's suspend key.
    bool keysForChild = false;
};

extern ConsoleState Console;

void ConWindow(int left, int top, int right, int bottom);
// Moves the window's last row (the terminal's height changed), keeping the cursor and what
// it stands on: a window cut short above the cursor scrolls up first.
void ConWindowBottom(int bottom);
void ConTextAttr(uint8_t attr);
void ConClrScr();
// Column and row within the window, from 1.
void ConGotoXY(int x, int y);
int ConWhereX();
int ConWhereY();
void ConWrite(std::string_view text);
void ConWriteLn(std::string_view text = {});
// Reads a line of at most maxLen characters with echo and Backspace; Enter ends it, and
// Ctrl-C ends it as an empty line. The text comes back as host bytes (UTF-8); it is shown as
// code page 437 glyphs.
std::string ConReadLn(size_t maxLen);
// The same, where Esc and Ctrl-C cancel: false then, and line is empty.
bool ConReadLnOrCancel(size_t maxLen, std::string& line);

// True when a key is waiting (input is read, without blocking, first).
bool KeyPressed();
// Reads one character of the key stream: an extended key is 0, then its code. Flushes the
// screen and waits when nothing is waiting.
uint8_t ReadKey();
// One key with an extended key taken whole: 0 for an extended key (its code is read and
// dropped, so it never passes for a letter, Enter or Esc), else the character.
uint8_t ReadWholeKey();
// "Press any key": reads until a character other than 0 arrives, so an extended key is
// consumed whole; returns that character. Mouse reports are passed over.
uint8_t ReadAnyKey();
// Waits until input arrives, the Alt state may have changed, or timeoutMs passes (-1: no
// limit); flushes the screen first. Never spins.
void WaitForInput(int timeoutMs = -1);
// The Alt key as the help panels follow it.
bool AltHeld();
// The Alt form of the key just read when it came as xterm's eight-bit Alt (a character 0x80
// plus an ASCII letter: "ô" for Alt-T), else 0. The command loop and the archive list take
// it; line input, the questions and the viewer see the character.
uint8_t EightBitAltCode();
// The mouse report the key just read stands for: the key was 0 and then kMouseCode (read
// by ReadKey, or taken whole by ReadWholeKey). None for every other key.
const platform::MouseEvent& LastMouse();

}  // namespace zk
