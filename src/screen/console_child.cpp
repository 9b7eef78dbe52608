/*
 * Connects an outside program with the console in both directions. Output passes byte by byte
 * through a state machine that separates text and simple controls from escape sequences; text is
 * assembled from UTF-8, converted to code page 437 and written at the console's cursor. Parser
 * position, parameters and a partial character stay in the caller's ChildOutputState, so one
 * program's output needs the same state object throughout, with its pieces passed in order. The
 * answer to a cursor query collects in reply for the caller to deliver. Keys go the other way
 * through a mapping that keeps no state.
 */
#include "screen/console_child.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/keycodes.h"
#include "screen/console.h"

namespace zk {

namespace {

// kText must stay 0, because a fresh ChildOutputState starts with state 0.
enum State { kText = 0, kEsc, kEscIntermediate, kCsi, kString, kStringEsc };

constexpr uint8_t kReplacement = 0xA8;

void WriteGlyph(uint8_t cp437) {
    char c = static_cast<char>(cp437);
    ConWrite(std::string_view(&c, 1));
}

// The tab stops of a terminal: every 8 columns, the last one at the window's right edge.
void Tab() {
    const int width = Console.winRight - Console.winLeft + 1;
    int x = ConWhereX();
    // Columns count from 1 within the window, so the stops are 9, 17, 25 and so on. From x = 8, 7
    // / 8 + 1 is 1 and next is 9; in an 80-column window x = 73 gives 81, which is held at 80.
    int next = std::min(width, ((x - 1) / 8 + 1) * 8 + 1);
    ConGotoXY(next, ConWhereY());
}

// The bytes of an incomplete or broken UTF-8 sequence, shown as the code page 437 bytes they are.
void FlushRawUtf8(ChildOutputState& s) {
    for (char c : s.utf8) WriteGlyph(static_cast<uint8_t>(c));
    s.utf8.clear();
}

void TextByte(ChildOutputState& s, uint8_t b) {
    if (!s.utf8.empty()) {
        if ((b & 0xC0) == 0x80) {
            s.utf8 += static_cast<char>(b);
            if (s.utf8.size() == platform::Utf8Length(static_cast<uint8_t>(s.utf8[0]))) {
                size_t i = 0;
                char32_t cp = platform::NextUtf8(s.utf8, i);
                // U+FFFD alone does not prove a broken sequence, since a program can send that
                // character itself. Only when decoding also stopped before the last byte are the
                // bytes shown raw.
                if (cp == 0xFFFD && i != s.utf8.size()) {
                    FlushRawUtf8(s);
                    return;
                }
                int g = platform::UnicodeToCp437(cp);
                WriteGlyph(g < 0 ? kReplacement : static_cast<uint8_t>(g));
                s.utf8.clear();
            }
            return;
        }
        // b does not continue the held character, so the held bytes are shown and b starts afresh:
        // C3 41 gives the glyph of C3, then A.
        FlushRawUtf8(s);
    }
    if (b >= 0x80) {
        if (platform::Utf8Length(b) != 0)
            s.utf8 += static_cast<char>(b);
        else
            WriteGlyph(b);
        return;
    }
    WriteGlyph(b);
}

void ControlSequence(ChildOutputState& s, uint8_t final, std::string& reply) {
    // The parameter text must be exactly 6, so ESC [ ? 6 n gets no answer.
    if (final == 'n' && s.params == "6") {
        reply += "\x1b[" + std::to_string(ConWhereY()) + ";" + std::to_string(ConWhereX()) + "R";
    }
}

}  // namespace

void ConWriteChild(ChildOutputState& s, std::string_view bytes, std::string& reply) {
    for (char ch : bytes) {
        const uint8_t b = static_cast<uint8_t>(ch);
        // Cancel and substitute end any sequence; escape starts a new one.
        if (s.state != kText && (b == 0x18 || b == 0x1A)) {
            s.state = kText;
            continue;
        }
        switch (s.state) {
            case kText:
                if (b == 0x1B) {
                    // Held bytes go out before the state changes; left pending, they would join
                    // with text that follows the sequence.
                    FlushRawUtf8(s);
                    s.state = kEsc;
                } else if (b < 0x20 || b == 0x7F) {
                    FlushRawUtf8(s);
                    if (b == 7 || b == 8 || b == 10 || b == 13)
                        WriteGlyph(b);
                    else if (b == 9)
                        Tab();
                } else {
                    TextByte(s, b);
                }
                break;
            case kEsc:
                s.params.clear();
                if (b == '[')
                    s.state = kCsi;
                else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_')
                    s.state = kString;
                else if (b >= 0x20 && b <= 0x2F)
                    s.state = kEscIntermediate;
                else if (b == 0x1B)
                    s.state = kEsc;
                else
                    s.state = kText;
                break;
            // ESC ( B comes through here: the bracket is an intermediate byte and B ends the
            // sequence, which keeps B from being drawn as text.
            case kEscIntermediate:
                if (b >= 0x30 && b <= 0x7E)
                    s.state = kText;
                else if (b == 0x1B)
                    s.state = kEsc;
                break;
            case kCsi:
                if (b >= 0x40 && b <= 0x7E) {
                    ControlSequence(s, b, reply);
                    s.state = kText;
                } else if (b == 0x1B) {
                    s.state = kEsc;
                } else if (b >= 0x20 && b <= 0x3F) {
                    // Parameter bytes past 64 are discarded, but the sequence is still followed to
                    // its final byte, so params stays bounded.
                    if (s.params.size() < 64) s.params += static_cast<char>(b);
                } else if (b >= 0x20) {
                    s.state = kText;  // not a control sequence after all
                }
                break;
            case kString:
                if (b == 7)
                    s.state = kText;
                else if (b == 0x1B)
                    s.state = kStringEsc;
                break;
            // A string ends at a bell or at ESC and a backslash; ESC before another byte returns
            // to the string.
            case kStringEsc: s.state = b == '\\' ? kText : kString; break;
        }
    }
}

std::string ChildKeyBytes(uint8_t ch, uint8_t code) {
    if (ch != 0) {
        if (ch == platform::kEnter) return "\r";
        if (ch == platform::kBackspace) return "\x7f";
        if (ch < 0x80) return std::string(1, static_cast<char>(ch));
        std::string out;
        platform::AppendUtf8(out, platform::Cp437ToUnicode(ch));
        return out;
    }
    switch (code) {
        // The cursor keys have one fixed form, as ConWriteChild drops the sequences by which a
        // program would switch modes.
        case platform::kHome: return "\x1b[H";
        case platform::kUp: return "\x1b[A";
        case platform::kPgUp: return "\x1b[5~";
        case platform::kLeft: return "\x1b[D";
        case platform::kPad5: return "\x1b[E";
        case platform::kRight: return "\x1b[C";
        case platform::kEnd: return "\x1b[F";
        case platform::kDown: return "\x1b[B";
        case platform::kPgDn: return "\x1b[6~";
        case platform::kIns: return "\x1b[2~";
        case platform::kDel: return "\x1b[3~";
        case platform::kF1: return "\x1bOP";
        case platform::kF2: return "\x1bOQ";
        case platform::kF3: return "\x1bOR";
        case platform::kF4: return "\x1bOS";
        case platform::kF5: return "\x1b[15~";
        case platform::kF6: return "\x1b[17~";
        case platform::kF7: return "\x1b[18~";
        case platform::kF8: return "\x1b[19~";
        case platform::kF9: return "\x1b[20~";
        case platform::kF10: return "\x1b[21~";
        default: break;
    }
    // Alt and a letter: Esc and the letter, as terminals send it.
    if (const char letter = platform::LetterOfAltCode(code)) return std::string("\x1b") + letter;
    return {};
}

}  // namespace zk
