// The controlling terminal: raw mode, keyboard protocol, restore on every way out.
#pragma once
#include <cstdint>
#include <string_view>

namespace zk::platform {

struct TermCaps {
    bool isTty = false;      // standard input and output are a terminal
    bool kitty = false;      // the kitty keyboard protocol answered and its flags are pushed
    bool trueColor = false;  // COLORTERM announces 24-bit colour
    bool mono = false;       // no colour: NO_COLOR set and not empty, or TERM=dumb
    bool linuxVt = false;    // a Linux virtual console whose shift state can be read
    bool mouse = false;      // mouse reports (buttons and wheel, SGR form) are asked for
};

// Puts the terminal into raw mode, installs the handlers that restore it (normal exit,
// SIGTERM, SIGHUP, SIGINT, SIGQUIT, crash signals), and probes the kitty keyboard protocol
// (query plus DA1, waiting only briefly). Input that arrives during the probe and is not a
// reply is kept and handed out by TermRead first. Without a terminal nothing is changed.
const TermCaps& TermStart();
const TermCaps& TermCapabilities();

// Undoes everything TermStart did: pops the keyboard flags, resets SGR, shows the cursor,
// restores the saved termios. Safe to call more than once; the terminal stays ours again
// only after TermResume.
void TermRestore();
// Mouse reporting, when the terminal has it (TermCaps::mouse): on from TermStart, off while
// another program has the screen (TermMouse(false)), on again with TermMouse(true). Every
// restore turns it off; TermResume brings back the state last asked for.
void TermMouse(bool on);
// Re-enters raw mode and pushes the keyboard flags again after TermRestore (not after exit).
void TermResume();
// True while the terminal is in the program's modes (between TermStart or TermResume and
// TermRestore).
bool TermActive();

// Writes every byte to the terminal (partial writes and EINTR retried; errors ignored).
void TermWrite(std::string_view bytes);

// The descriptor the keys come from (for waiting on it beside another one).
int TermInputFd();

// Waits up to timeoutMs (-1: no limit) for input and reads what is there into buf.
// Returns the number of bytes, 0 on timeout or when a resize arrived, -1 at end of input.
int TermRead(uint8_t* buf, int cap, int timeoutMs);

// The terminal's size in rows and columns; false when it cannot be had.
bool TermSize(int& rows, int& cols);
// True once after each window size change.
bool TermTakeResize();
// Asks an xterm-like terminal to become rows x cols (many ignore it) and waits up to waitMs
// for the size change; true when one arrived (it is taken, as by TermTakeResize).
bool TermAskForSize(int rows, int cols, int waitMs);

// The Linux console's keyboard shift state (KG_* bits: 8 Alt, 2 AltGr), -1 elsewhere.
int TermVtShiftState();

// Milliseconds of a monotonic clock.
int64_t NowMs();

}  // namespace zk::platform
