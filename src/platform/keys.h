// The one parser of what the terminal sends: keys become the PC key stream (a character, or
// the character 0 followed by the extended (scan) code), mouse reports become mouse events
// beside it, and the terminal's replies to queries are told apart from both. Pure: no I/O,
// so every encoding is tested directly.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zk::platform {

// How long a lone Esc waits for the rest of a sequence or an Alt prefix.
constexpr int kEscWaitMs = 40;

// A mouse report as the key stream carries it: a button press or a wheel notch on a cell of
// the terminal (1-based). A second left press on the same cell soon after the first is a
// double click; releases, motion and the middle button make no report.
enum class MouseKind : uint8_t { None, Left, Double, Right, WheelUp, WheelDown };
struct MouseEvent {
    MouseKind kind = MouseKind::None;
    int row = 0;
    int col = 0;
};
// A mouse report stands in the key stream as an extended key with this code, which no PC
// key has; the report itself goes beside it (KeyDecoder::mouse).
constexpr uint8_t kMouseCode = 0xFF;
// The longest pause between the two presses of a double click.
constexpr int kDoubleClickMs = 400;

// A reply of the terminal to a query, as the parser recognises it.
enum class Reply : uint8_t {
    KittyFlags,        // `CSI ? flags u`: the kitty keyboard protocol is there
    DeviceAttributes,  // `CSI ? ... c`: the answer to DA1
    CursorPosition,    // `CSI row ; col R` (which is also xterm's Shift+F3)
};

struct KeyDecoder {
    bool kitty = false;        // input follows the kitty keyboard protocol (flags 27)
    std::string pending;       // bytes of a sequence not complete yet
    int64_t pendingSince = 0;  // when the first pending byte arrived
    bool altLeft = false;      // Alt keys held, from kitty press and release events
    bool altRight = false;
    int vtShift = 0;  // Linux console shift state, set by the caller when it polls it
    // A terminal in a single-byte codeset: a byte 0x80-0xFF is one character, high[b - 0x80]
    // (0 for none), instead of a part of UTF-8.
    bool eightBit = false;
    std::array<char32_t, 128> high{};
    // Characters typed that have no PC glyph: each stands in the key stream as the
    // replacement glyph (kNoGlyph), and its code point is kept here with its index in the
    // `out` of the KeyFeed call that made it. The caller takes them after each call.
    std::vector<std::pair<size_t, char32_t>> unmapped;
    // Every character beyond ASCII as it came, before any conversion: its code point (UTF-8)
    // or its byte (a single-byte codeset), with the index in `out` of the key-stream
    // character that stands for it; the caller takes them after each call, as `unmapped`.
    // (xterm's eight-bit Alt is told by these: 0x80 plus the letter.)
    std::vector<std::pair<size_t, char32_t>> typed;
    // The mouse reports, each with the index in `out` of its kMouseCode byte; the caller
    // takes them after each call, as it takes `unmapped`.
    std::vector<std::pair<size_t, MouseEvent>> mouse;
    // The replies recognised, in order; the caller takes them after each call.
    std::vector<Reply> replies;
    // A mouse button pressed and not yet released, from every report (those that make no
    // event too); the wheel and motion do not count.
    bool buttonDown = false;
    int64_t nowMs = 0;         // when the bytes being decoded arrived
    int64_t lastClickMs = -1;  // the last left press, for telling a double click
    int lastClickRow = 0, lastClickCol = 0;
    bool lastClickDouble = false;  // it ended a double click: the next press starts afresh
};

// The Alt form of a character key: the extended code Alt with that key gives (Alt-X 45, Alt-1
// 120), or 0 when there is none.
uint8_t AltCodeOf(uint8_t ch);
// True for an extended code that AltCodeOf gives for some character.
bool IsAltCode(uint8_t code);

// The letter of xterm's eight-bit Alt (Alt sets the character's top bit: Alt-T types "ô",
// U+00F4 or the byte 0xF4) for a character as it came (KeyDecoder::typed), else 0.
char EightBitAltLetter(char32_t typed);

// The key-stream character that stands for a typed character with no PC glyph.
constexpr uint8_t kNoGlyph = 0xA8;  // ¿

// Feeds bytes that arrived at nowMs; appends the PC key stream bytes they make to out.
void KeyFeed(KeyDecoder& d, const uint8_t* data, int n, int64_t nowMs, std::string& out);

// Called when no byte has arrived: a lone Esc whose wait ran out becomes the Esc key
// (27); an incomplete sequence that timed out is dropped, but for a reply cut off, whose rest
// is waited for.
void KeyTimeout(KeyDecoder& d, int64_t nowMs, std::string& out);

// Milliseconds until KeyTimeout has something to do, or -1 when nothing waits.
int KeyNextDeadline(const KeyDecoder& d, int64_t nowMs);

// The Alt key as the help panel follows it: held (kitty events or the console's shift
// state), or an Esc prefix waiting for its key.
bool KeyAltHeld(const KeyDecoder& d);

}  // namespace zk::platform
