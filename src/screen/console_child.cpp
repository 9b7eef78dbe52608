#include "screen/console_child.h"

#include <algorithm>

#include "platform/cp437.h"
#include "screen/console.h"

namespace zk {

namespace {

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
    int next = std::min(width, ((x - 1) / 8 + 1) * 8 + 1);
    ConGotoXY(next, ConWhereY());
}

size_t Utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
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
            if (s.utf8.size() == Utf8Length(static_cast<uint8_t>(s.utf8[0]))) {
                size_t i = 0;
                char32_t cp = platform::NextUtf8(s.utf8, i);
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
        FlushRawUtf8(s);
    }
    if (b >= 0x80) {
        if (Utf8Length(b) != 0) s.utf8 += static_cast<char>(b);
        else WriteGlyph(b);
        return;
    }
    WriteGlyph(b);
}

void ControlSequence(ChildOutputState& s, uint8_t final, std::string& reply) {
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
                    FlushRawUtf8(s);
                    s.state = kEsc;
                } else if (b < 0x20 || b == 0x7F) {
                    FlushRawUtf8(s);
                    if (b == 7 || b == 8 || b == 10 || b == 13) WriteGlyph(b);
                    else if (b == 9) Tab();
                } else {
                    TextByte(s, b);
                }
                break;
            case kEsc:
                s.params.clear();
                if (b == '[') s.state = kCsi;
                else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') s.state = kString;
                else if (b >= 0x20 && b <= 0x2F) s.state = kEscIntermediate;
                else if (b == 0x1B) s.state = kEsc;
                else s.state = kText;
                break;
            case kEscIntermediate:
                if (b >= 0x30 && b <= 0x7E) s.state = kText;
                else if (b == 0x1B) s.state = kEsc;
                break;
            case kCsi:
                if (b >= 0x40 && b <= 0x7E) {
                    ControlSequence(s, b, reply);
                    s.state = kText;
                } else if (b == 0x1B) {
                    s.state = kEsc;
                } else if (b >= 0x20 && b <= 0x3F) {
                    if (s.params.size() < 64) s.params += static_cast<char>(b);
                } else if (b >= 0x20) {
                    s.state = kText;  // not a control sequence after all
                }
                break;
            case kString:
                if (b == 7) s.state = kText;
                else if (b == 0x1B) s.state = kStringEsc;
                break;
            case kStringEsc:
                s.state = b == '\\' ? kText : kString;
                break;
        }
    }
}

std::string ChildKeyBytes(uint8_t ch, uint8_t code) {
    if (ch != 0) {
        if (ch == 13) return "\r";
        if (ch == 8) return "\x7f";
        if (ch < 0x80) return std::string(1, static_cast<char>(ch));
        std::string out;
        platform::AppendUtf8(out, platform::Cp437ToUnicode(ch));
        return out;
    }
    switch (code) {
        case 71: return "\x1b[H";
        case 72: return "\x1b[A";
        case 73: return "\x1b[5~";
        case 75: return "\x1b[D";
        case 76: return "\x1b[E";
        case 77: return "\x1b[C";
        case 79: return "\x1b[F";
        case 80: return "\x1b[B";
        case 81: return "\x1b[6~";
        case 82: return "\x1b[2~";
        case 83: return "\x1b[3~";
        case 59: return "\x1bOP";
        case 60: return "\x1bOQ";
        case 61: return "\x1bOR";
        case 62: return "\x1bOS";
        case 63: return "\x1b[15~";
        case 64: return "\x1b[17~";
        case 65: return "\x1b[18~";
        case 66: return "\x1b[19~";
        case 67: return "\x1b[20~";
        case 68: return "\x1b[21~";
        default: break;
    }
    // Alt and a letter: Esc and the letter, as terminals send it. Scan codes 16 to 50 by row
    // of the PC keyboard.
    static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr uint8_t kFirst[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r) {
        std::string_view row = kRows[r];
        if (code >= kFirst[r] && code < kFirst[r] + row.size())
            return std::string("\x1b") + row[code - kFirst[r]];
    }
    return {};
}

}  // namespace zk
