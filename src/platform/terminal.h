// The controlling terminal: raw mode, the program's screen, keyboard protocol and mouse, and
// their restore on every way out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keys.h"

namespace zk::platform {

// The character set the terminal shows text in, from the locale (LC_ALL, LC_CTYPE, LANG).
enum class Codeset {
    Utf8,      // UTF-8
    EightBit,  // a single-byte codeset other than ASCII (ISO-8859-1 and the like)
    Ascii,     // the C locale and every codeset the program cannot write beyond ASCII
};

struct TermCaps {
    bool isTty = false;      // standard input and output are a terminal
    bool kitty = false;      // the kitty keyboard protocol answered the query
    bool trueColor = false;  // COLORTERM announces 24-bit colour
    bool mono = false;       // no colour: NO_COLOR set and not empty, or TERM=dumb
    bool linuxVt = false;    // a Linux virtual console whose shift state can be read
    bool mouse = false;      // mouse reports (buttons and wheel, SGR form) are asked for
    Codeset codeset = Codeset::Utf8;
    char codesetName[40] = "UTF-8";  // the locale's codeset name, for conversions
};

// Takes the terminal: raw mode, the Esc prefix for Alt keys, mouse reports, and the handlers
// that give it back on every way out (normal exit, every signal whose default ends the
// program, a stop). Sends the kitty keyboard query and DA1 without waiting: the answers are
// taken out of the input by TermReadKeys whenever they arrive. Without a terminal nothing is
// changed.
const TermCaps& TermStart();
const TermCaps& TermCapabilities();

// The program's own screen, from the first screen it draws: switches to the terminal's
// alternate screen (the normal screen, with what it showed before, comes back at restore)
// and pushes the kitty keyboard flags there once the protocol has answered. Idempotent.
void TermEnterScreen();

// Gives the terminal back: mouse off, keyboard flags popped, SGR 0, cursor shown, the normal
// screen back, the saved termios; input still on its way from before that (an Alt release
// sent under the flags, a late answer to the start-up query) is discarded. Safe to call
// more than once; the terminal is the program's again only after TermResume.
void TermRestore();
// Takes the terminal again after TermRestore: raw mode and every mode TermRestore undid,
// the alternate screen included. The caller repaints (TermTakeResize reports true).
void TermResume();

// Mouse reporting, when the terminal has it (TermCaps::mouse): on from TermStart, off while
// another program has the screen (TermMouse(false)), on again with TermMouse(true). Every
// restore turns it off; TermResume brings back the state last asked for.
void TermMouse(bool on);

// A function the handler of a signal that ends the program runs after the terminal is
// given back and before the program ends (async-signal-safe calls only). One at a time.
using SignalCleanup = void (*)();
void TermSetSignalCleanup(SignalCleanup fn);

// Writes every byte to the terminal (partial writes and EINTR retried; errors ignored).
void TermWrite(std::string_view bytes);

// The descriptor the keys come from (for waiting on it beside another one).
int TermInputFd();

// What the terminal sent, decoded: the PC key stream, and beside it the characters typed that
// have no PC glyph and the mouse reports, each with the index in `keys` of its stand-in.
struct TermKeys {
    std::string keys;
    std::vector<std::pair<size_t, char32_t>> unmapped;
    std::vector<std::pair<size_t, char32_t>> typed;  // as KeyDecoder::typed
    std::vector<std::pair<size_t, MouseEvent>> mouse;
};

// Waits up to timeoutMs (-1: no limit) for input and decodes what is there, appending to got.
// The wait ends sooner when a lone Esc's time runs out, and when the screen must be redrawn
// (a resize, a continue after a stop). Replies to the program's queries are taken here and
// never become keys. 0, or -1 at end of input.
int TermReadKeys(int timeoutMs, TermKeys& got);
// Milliseconds until TermReadKeys has a key to give without input (a lone Esc's wait ends),
// -1 when nothing waits.
int TermKeyDeadline();
// The Alt key as the help panel follows it: held where the terminal reports it, or an Esc
// prefix waiting for its key.
bool TermAltHeld();

// Stops the program as a SIGTSTP from outside does (the terminal's own suspend key sends it
// to the whole foreground process group): the terminal is given back first, and taken again
// and repainted when the program is continued (TermTakeResize reports true).
void TermSuspend();

// The terminal's size in rows and columns; false when it cannot be had.
bool TermSize(int& rows, int& cols);
// True once after each event that calls for a whole redraw: a window size change, or the
// program continued after a stop (the terminal was set up again and shows nothing of ours).
bool TermTakeResize();

// The Linux console's keyboard shift state (KG_* bits: 8 Alt, 2 AltGr), -1 elsewhere.
int TermVtShiftState();

// Milliseconds of a monotonic clock.
int64_t NowMs();

}  // namespace zk::platform
