// The key decoder: legacy escape sequences (xterm, Linux console, rxvt, tmux), the kitty
// keyboard protocol, Esc-prefixed Alt keys and UTF-8 text, all turned into the PC key stream.
//
// Choices worth knowing:
// - Ctrl and Alt on cursor, editing and function keys give the PC's own codes for them
//   (Ctrl+Up 141, Alt+Up 152, Ctrl+PgDn 118, ...); Shift on a cursor or editing key gives
//   the plain key, as on the PC. Ctrl and Alt together give nothing.
// - `ESC ESC` is two Esc keys, except before `[` or `O`: rxvt's Alt prefix on a sequence.
// - Esc followed by a control byte or by a non-ASCII character is dropped whole: Alt+Enter
//   must not become Esc then Enter.
// - xterm's 8-bit meta input (Alt+a as "á") cannot be told from typed Latin-1 text, so it is
//   text; the terminal is asked to send an Esc prefix instead.
// - Terminal replies (`CSI ? ... u`, `CSI ? ... c`, `CSI row;col R`) are no keys: they go to
//   the replies list, which costs Shift+F3 on xterm (`CSI 1;2R`).
#include "platform/keys.h"
#include "platform/keycodes.h"

#include <string_view>

#include "platform/cp437.h"

namespace zk::platform {
namespace {

constexpr size_t kMaxSequence = 64;  // a CSI longer than this is garbage

// Kitty key codes.
enum : int {
    kKpFirst = 57399,
    kKp9 = 57408,
    kKpDecimal = 57409,
    kKpDivide = 57410,
    kKpMultiply = 57411,
    kKpSubtract = 57412,
    kKpAdd = 57413,
    kKpEnter = 57414,
    kKpEqual = 57415,
    kKpSeparator = 57416,
    kKpLeft = 57417,
    kKpRight = 57418,
    kKpUp = 57419,
    kKpDown = 57420,
    kKpPageUp = 57421,
    kKpPageDown = 57422,
    kKpHome = 57423,
    kKpEnd = 57424,
    kKpInsert = 57425,
    kKpDelete = 57426,
    kKpBegin = 57427,
    kLeftAlt = 57443,
    kRightAlt = 57449,
};

// Modifier bits (the protocol's value minus 1).
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4, kModLocks = 64 | 128;

void Ext(std::string& out, uint8_t code) {
    out.push_back('\0');
    out.push_back(static_cast<char>(code));
}

// Alt with a printable ASCII character: letters and the digit row have PC codes, the rest
// is dropped.
void AltChar(std::string& out, int c) {
    if (c < 0 || c > 0x7F) return;
    if (uint8_t code = AltCodeOf(static_cast<uint8_t>(c))) Ext(out, code);
}

// A mouse report: button (0 left, 1 middle, 2 right, 3 release; +32 motion, +64 wheel,
// +4/8/16 Shift/Alt/Ctrl), column and row from 1.
void MouseReport(KeyDecoder& d, int button, int col, int row, bool release, std::string& out) {
    if ((button & (32 | 64 | 128)) == 0) d.buttonDown = !release;
    if (release || (button & (32 | 128)) || row < 1 || col < 1) return;
    MouseEvent ev;
    ev.row = row;
    ev.col = col;
    if (button & 64) {
        if ((button & 3) > 1) return;  // sideways scrolling
        ev.kind = (button & 3) == 0 ? MouseKind::WheelUp : MouseKind::WheelDown;
    } else if ((button & 3) == 0) {
        bool twice = !d.lastClickDouble && d.lastClickMs >= 0 &&
                     d.nowMs - d.lastClickMs <= kDoubleClickMs && row == d.lastClickRow &&
                     col == d.lastClickCol;
        ev.kind = twice ? MouseKind::Double : MouseKind::Left;
        d.lastClickDouble = twice;
        d.lastClickMs = d.nowMs;
        d.lastClickRow = row;
        d.lastClickCol = col;
    } else if ((button & 3) == 2) {
        ev.kind = MouseKind::Right;
        d.lastClickMs = -1;  // a left press after it is a click of its own
    } else {
        return;  // middle button, or a release in the old form
    }
    Ext(out, kMouseCode);
    d.mouse.emplace_back(out.size() - 1, ev);
}

// A typed character as a PC character, never a control (a NUL would start an extended code).
// A character without a PC glyph comes as the replacement glyph, its code point kept aside
// so that line input can still give the text as typed. `source` is the character as it came
// (the byte of a single-byte codeset), kept beside every character beyond ASCII.
void TextChar(KeyDecoder& d, std::string& out, char32_t cp, char32_t source = 0) {
    if (cp >= 0x20 && cp < 0x7F) {
        out.push_back(static_cast<char>(cp));
        return;
    }
    if (cp < 0xA0 || cp == 0xFFFD || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return;
    d.typed.emplace_back(out.size(), source != 0 ? source : cp);
    int b = UnicodeToCp437(cp);
    if (b >= 0x20) {
        out.push_back(static_cast<char>(b));
        return;
    }
    // No glyph, or one of the control range (which would arrive as a control key).
    d.unmapped.emplace_back(out.size(), cp);
    out.push_back(static_cast<char>(kNoGlyph));
}

// A control byte as it arrives in raw mode.
void ControlByte(std::string& out, uint8_t b) {
    switch (b) {
        case 0x00: return;  // Ctrl+Space: no PC character
        case '\r':
        case '\n': out.push_back('\r'); return;
        case 0x7F:
        case 0x08: out.push_back('\b'); return;
        default: out.push_back(static_cast<char>(b)); return;
    }
}

// The key of a tilde sequence `CSI n ~`.
int TildeKey(int n) {
    switch (n) {
        case 1:
        case 7: return kHome;
        case 2: return kIns;
        case 3: return kDel;
        case 4:
        case 8: return kEnd;
        case 5: return kPgUp;
        case 6: return kPgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return kF1 + (n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return kF1 + 5 + (n - 17);
        case 23: return kF11;
        case 24: return kF12;
        case kKpBegin: return kPad5;
        default: return -1;
    }
}

// The key of a final letter (`CSI A`, `SS3 A`, `CSI 1;3A`).
int LetterKey(uint8_t f) {
    switch (f) {
        case 'A': return kUp;
        case 'B': return kDown;
        case 'C': return kRight;
        case 'D': return kLeft;
        case 'E':
        case 'G': return kPad5;
        case 'F': return kEnd;
        case 'H': return kHome;
        case 'P': return kF1;
        case 'Q': return kF1 + 1;
        case 'S': return kF1 + 3;
        case 'Z': return kShiftTab;
        default: return -1;
    }
}

// The key of an SS3 sequence: the cursor keys of application mode, F1-F4, and the
// application keypad (xterm `SS3 m`/`k`, the console's `SS3 l`/`u`). The console's keypad
// minus `SS3 S` is F4 everywhere else, and F4 wins.
void Ss3Key(std::string& out, uint8_t f) {
    switch (f) {
        case 'R': return Ext(out, kF1 + 2);
        case 'm': return Ext(out, kGrayMinus);
        case 'k':
        case 'l': return Ext(out, kGrayPlus);
        case 'u': return Ext(out, kPad5);
        case 'M': out.push_back('\r'); return;
        default: break;
    }
    int k = LetterKey(f);
    if (k >= 0) Ext(out, static_cast<uint8_t>(k));
}

// The code a cursor, editing or function key gives with modifiers held (kModShift, kModAlt,
// kModCtrl bits), as the PC keyboard gives it; -1 when the PC has no code for it.
int ModifiedKey(int plain, int mods) {
    const bool shift = mods & kModShift, alt = mods & kModAlt, ctrl = mods & kModCtrl;
    if (alt && ctrl) return -1;
    if (plain >= kF1 && plain <= kF10) {
        const int n = plain - kF1;
        return alt ? kAltF1 + n : ctrl ? kCtrlF1 + n : shift ? kShiftF1 + n : plain;
    }
    if (plain == kF11 || plain == kF12) {
        const int n = plain - kF11;
        return alt ? kAltF11 + n : ctrl ? kCtrlF11 + n : shift ? kShiftF11 + n : plain;
    }
    if (!alt && !ctrl) return plain;
    // Ctrl and Alt forms of Home, Up, PgUp, gray minus, Left, keypad 5, Right, gray plus, End,
    // Down, PgDn, Ins, Del (codes 71 to 83).
    static constexpr int kCtrlForm[] = {
        kCtrlHome,     kCtrlUp,  kCtrlPgUp, kCtrlGrayMinus, kCtrlLeft, kCtrlPad5, kCtrlRight,
        kCtrlGrayPlus, kCtrlEnd, kCtrlDown, kCtrlPgDn,      kCtrlIns,  kCtrlDel};
    // Alt with the gray keys gives their plain codes; Alt with keypad 5 gives nothing.
    static constexpr int kAltForm[] = {kAltHome, kAltUp,    kAltPgUp,  kGrayMinus, kAltLeft,
                                       -1,       kAltRight, kGrayPlus, kAltEnd,    kAltDown,
                                       kAltPgDn, kAltIns,   kAltDel};
    if (plain >= kHome && plain <= kDel) return (ctrl ? kCtrlForm : kAltForm)[plain - kHome];
    return plain;
}

void ExtModified(std::string& out, int plain, int mods) {
    const int k = ModifiedKey(plain, mods);
    if (k >= 0) Ext(out, static_cast<uint8_t>(k));
}

struct CsiParams {
    int n = 0;
    int v[8][4] = {};     // parameters, each with up to four colon-separated parts
    bool has[8][4] = {};  // part present (not empty)
};

void ParseParams(std::string_view s, CsiParams& p) {
    int i = 0, j = 0;
    p.n = 1;
    for (char c : s) {
        if (c == ';') {
            if (++i >= 8) break;
            p.n = i + 1;
            j = 0;
        } else if (c == ':') {
            if (j < 3) ++j;
        } else if (c >= '0' && c <= '9') {
            if (p.v[i][j] < 10000000) p.v[i][j] = p.v[i][j] * 10 + (c - '0');
            p.has[i][j] = true;
        }
    }
}

int Param(const CsiParams& p, int i, int j, int def) {
    return (i < p.n && p.has[i][j]) ? p.v[i][j] : def;
}

// A kitty `CSI code;mods:event;text u` report.
void KittyKey(KeyDecoder& d, const CsiParams& p, std::string& out) {
    int code = Param(p, 0, 0, 0);
    int mods = (Param(p, 1, 0, 1) - 1) & ~kModLocks;
    int event = Param(p, 1, 1, 1);
    bool release = event == 3;
    // Alt held is tracked from the Alt keys' own events; their modifier field is not to be
    // trusted (terminals disagree on whether it shows the state before or after).
    if (code == kLeftAlt) {
        d.altLeft = !release;
        return;
    }
    if (code == kRightAlt) {
        d.altRight = !release;
        return;
    }
    if (release) return;
    bool alt = mods & kModAlt, ctrl = mods & kModCtrl, shift = mods & kModShift;
    switch (code) {
        case 13:
        case kKpEnter: out.push_back('\r'); return;
        case 27: out.push_back(static_cast<char>(kEsc)); return;
        case 127:
        case 8: out.push_back('\b'); return;
        case 9:
            if (shift)
                Ext(out, kShiftTab);
            else
                out.push_back('\t');
            return;
        case kKpSubtract: return ExtModified(out, kGrayMinus, mods);
        case kKpAdd: return ExtModified(out, kGrayPlus, mods);
        case kKpLeft: return ExtModified(out, kLeft, mods);
        case kKpRight: return ExtModified(out, kRight, mods);
        case kKpUp: return ExtModified(out, kUp, mods);
        case kKpDown: return ExtModified(out, kDown, mods);
        case kKpPageUp: return ExtModified(out, kPgUp, mods);
        case kKpPageDown: return ExtModified(out, kPgDn, mods);
        case kKpHome: return ExtModified(out, kHome, mods);
        case kKpEnd: return ExtModified(out, kEnd, mods);
        case kKpInsert: return ExtModified(out, kIns, mods);
        case kKpDelete: return ExtModified(out, kDel, mods);
        case kKpBegin: return ExtModified(out, kPad5, mods);
        case kKpDecimal: out.push_back('.'); return;
        case kKpDivide: out.push_back('/'); return;
        case kKpMultiply: out.push_back('*'); return;
        case kKpEqual: out.push_back('='); return;
        case kKpSeparator: out.push_back(','); return;
        default: break;
    }
    if (code >= kKpFirst && code <= kKp9) {
        out.push_back(static_cast<char>('0' + (code - kKpFirst)));
        return;
    }
    // Other functional keys (private-use code points), lock and modifier keys: nothing.
    if (code >= 0xE000 && code <= 0xF8FF) return;
    if (code < 0x20) return;
    if (ctrl && alt) return;
    if (alt) {
        if (code < 0x7F) AltChar(out, code);
        return;
    }
    if (ctrl) {
        if (code >= 'a' && code <= 'z') out.push_back(static_cast<char>(code - 'a' + 1));
        return;
    }
    if (Param(p, 2, 0, -1) >= 0) {
        for (int j = 0; j < 4; ++j)
            if (p.has[2][j]) TextChar(d, out, static_cast<char32_t>(p.v[2][j]));
        return;
    }
    if (shift && code >= 'a' && code <= 'z') code -= 'a' - 'A';
    TextChar(d, out, static_cast<char32_t>(code));
}

// A complete CSI sequence: prefix (one of `?<=>` or none), parameters, final byte.
void CsiKey(KeyDecoder& d, char prefix, std::string_view params, uint8_t final, std::string& out) {
    CsiParams p;
    ParseParams(params, p);
    if (prefix == '<' && (final == 'M' || final == 'm'))  // a mouse report, SGR form
        return MouseReport(d, Param(p, 0, 0, 0), Param(p, 1, 0, 0), Param(p, 2, 0, 0), final == 'm',
                           out);
    if (prefix == '?' && final == 'u') return d.replies.push_back(Reply::KittyFlags);
    if (prefix == '?' && final == 'c') return d.replies.push_back(Reply::DeviceAttributes);
    if (prefix != 0) return;  // other private forms
    if (final == 'R') return d.replies.push_back(Reply::CursorPosition);
    if (final == 'u') return KittyKey(d, p, out);
    if (Param(p, 1, 1, 1) == 3) return;  // a key's release
    int k = final == '~' ? TildeKey(Param(p, 0, 0, 0)) : LetterKey(final);
    if (k < 0) return;
    if (k == kShiftTab) return Ext(out, kShiftTab);
    ExtModified(out, k, (Param(p, 1, 0, 1) - 1) & ~kModLocks);
}

enum class Step { Done, Incomplete };

// Decodes the key at s[i], advancing i past it; Incomplete when s ends inside it.
Step DecodeOne(KeyDecoder& d, std::string_view s, size_t& i, std::string& out) {
    const size_t n = s.size();
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (b != kEsc) {
        if (b < 0x20 || b == 0x7F) {
            ControlByte(out, b);
            ++i;
            return Step::Done;
        }
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            return Step::Done;
        }
        if (d.eightBit) {
            if (char32_t cp = d.high[b - 0x80]) TextChar(d, out, cp, b);
            ++i;
            return Step::Done;
        }
        size_t len = Utf8Length(b);
        if (len == 0) {
            ++i;
            return Step::Done;
        }
        if (i + len > n) {
            // Wait only if the bytes so far could still be a sequence.
            for (size_t k = i + 1; k < n; ++k)
                if ((static_cast<uint8_t>(s[k]) & 0xC0) != 0x80) {
                    ++i;
                    return Step::Done;
                }
            return Step::Incomplete;
        }
        size_t next = i;
        char32_t cp = NextUtf8(s.substr(0, i + len), next);
        i = next > i ? next : i + 1;
        if (cp != 0xFFFD) TextChar(d, out, cp);
        return Step::Done;
    }

    if (i + 1 >= n) return Step::Incomplete;
    uint8_t c = static_cast<uint8_t>(s[i + 1]);
    if (c == '[') {
        size_t j = i + 2;
        if (j >= n) return Step::Incomplete;
        if (s[j] == '[') {  // Linux console F1-F5: `CSI [ A` .. `CSI [ E`
            if (j + 1 >= n) return Step::Incomplete;
            uint8_t f = static_cast<uint8_t>(s[j + 1]);
            if (f >= 'A' && f <= 'E') Ext(out, static_cast<uint8_t>(kF1 + (f - 'A')));
            i = j + 2;
            return Step::Done;
        }
        if (s[j] == 'M') {  // a mouse report in the old form: three bytes, each value + 32
            if (j + 3 >= n) return Step::Incomplete;
            auto v = [&](size_t k) { return static_cast<uint8_t>(s[k]) - 32; };
            int button = v(j + 1);
            MouseReport(d, button, v(j + 2), v(j + 3), (button & 3) == 3 && !(button & 64), out);
            i = j + 4;
            return Step::Done;
        }
        char prefix = 0;
        if (s[j] == '?' || s[j] == '<' || s[j] == '=' || s[j] == '>') prefix = s[j++];
        size_t pstart = j;
        while (true) {
            if (j >= n) {
                if (j - i >= kMaxSequence) {  // never completes: drop what came
                    i = j;
                    return Step::Done;
                }
                return Step::Incomplete;
            }
            uint8_t f = static_cast<uint8_t>(s[j]);
            if (f >= 0x40 && f <= 0x7E) {
                if (j - i < kMaxSequence) CsiKey(d, prefix, s.substr(pstart, j - pstart), f, out);
                i = j + 1;
                return Step::Done;
            }
            if (f < 0x20 || f > 0x7E) {  // broken off: drop it, decode the byte afresh
                i = j;
                return Step::Done;
            }
            ++j;
        }
    }
    if (c == 'O') {
        if (i + 2 >= n) return Step::Incomplete;
        uint8_t f = static_cast<uint8_t>(s[i + 2]);
        if (f < 0x20 || f > 0x7E) {  // Alt+O followed by a control: drop the pair
            i += 2;
            return Step::Done;
        }
        Ss3Key(out, f);
        i += 3;
        return Step::Done;
    }
    if (c == kEsc) {
        // rxvt sends Alt+Up as `ESC ESC [ A`: an Esc before a sequence is its Alt prefix.
        // Otherwise Esc was pressed twice: the first is a key, the second starts afresh.
        if (i + 2 >= n) return Step::Incomplete;
        if (s[i + 2] != '[' && s[i + 2] != 'O') {
            out.push_back(static_cast<char>(kEsc));
            i += 1;
            return Step::Done;
        }
        // The sequence after the prefix is the key; the prefix makes a cursor or editing key
        // its Alt form.
        size_t j = i + 1;
        std::string key;
        const size_t mice = d.mouse.size(), unmapped = d.unmapped.size(), typed = d.typed.size();
        if (DecodeOne(d, s, j, key) == Step::Incomplete) return Step::Incomplete;
        const int code = key.size() == 2 && key[0] == '\0' ? static_cast<uint8_t>(key[1]) : -1;
        if ((code >= kHome && code <= kDel) || (code >= kF1 && code <= kF10) || code == kF11 ||
            code == kF12) {
            ExtModified(out, code, kModAlt);
        } else {
            // Anything else stands as decoded; what was noted beside it moves with it.
            for (size_t k = mice; k < d.mouse.size(); ++k) d.mouse[k].first += out.size();
            for (size_t k = unmapped; k < d.unmapped.size(); ++k) d.unmapped[k].first += out.size();
            for (size_t k = typed; k < d.typed.size(); ++k) d.typed[k].first += out.size();
            out += key;
        }
        i = j;
        return Step::Done;
    }
    if (c >= 0x20 && c < 0x7F) {
        AltChar(out, c);
        i += 2;
        return Step::Done;
    }
    if (c < 0x80) {  // Alt with a control key
        i += 2;
        return Step::Done;
    }
    size_t len = d.eightBit ? 1 : Utf8Length(c);
    if (len == 0) len = 1;
    if (i + 1 + len > n) return Step::Incomplete;
    i += 1 + len;  // Alt with a non-ASCII character: no PC code
    return Step::Done;
}

}  // namespace

char EightBitAltLetter(char32_t typed) {
    if ((typed >= 0xC1 && typed <= 0xDA) || (typed >= 0xE1 && typed <= 0xFA))
        return static_cast<char>(typed - 0x80);
    return 0;
}

uint8_t AltCodeOf(uint8_t c) {
    if (const uint8_t letter = AltLetter(static_cast<char>(c))) return letter;
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(kAlt1 + (c - '1'));
    if (c == '0') return kAlt0;
    if (c == '-') return kAltMinus;
    if (c == '=') return kAltEquals;
    return 0;
}

bool IsAltCode(uint8_t code) {
    return (code >= kAlt1 && code <= kAltEquals) || LetterOfAltCode(code) != 0;
}

void KeyFeed(KeyDecoder& d, const uint8_t* data, int n, int64_t nowMs, std::string& out) {
    d.nowMs = nowMs;
    if (!d.pending.empty() && nowMs - d.pendingSince >= kEscWaitMs) KeyTimeout(d, nowMs, out);
    bool waited = !d.pending.empty();
    if (n > 0) d.pending.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    std::string_view s = d.pending;
    size_t i = 0;
    while (i < s.size()) {
        size_t before = i;
        if (DecodeOne(d, s, i, out) == Step::Incomplete) break;
        if (i == before) ++i;  // cannot happen; guards the loop
    }
    if (i > 0 || !waited) d.pendingSince = nowMs;
    d.pending.erase(0, i);
}

namespace {
// A reply cut off: no key starts with `CSI ?`, so its rest is waited for without a time
// limit (the length limit of a sequence still holds).
bool CutReply(const KeyDecoder& d) { return d.pending.starts_with("\x1b[?"); }
}  // namespace

void KeyTimeout(KeyDecoder& d, int64_t nowMs, std::string& out) {
    if (d.pending.empty() || CutReply(d) || nowMs - d.pendingSince < kEscWaitMs) return;
    const std::string& p = d.pending;
    if (p == "\x1b" || p == "\x1b\x1b") {
        out.append(p);
    } else if (p.size() == 2 && static_cast<uint8_t>(p[0]) == kEsc &&
               (p[1] == '[' || p[1] == 'O')) {
        AltChar(out, p[1]);  // Alt+[ or Alt+O: nothing followed the would-be introducer
    }
    d.pending.clear();
}

int KeyNextDeadline(const KeyDecoder& d, int64_t nowMs) {
    if (d.pending.empty() || CutReply(d)) return -1;
    int64_t left = d.pendingSince + kEscWaitMs - nowMs;
    return left > 0 ? static_cast<int>(left) : 0;
}

bool KeyAltHeld(const KeyDecoder& d) {
    if (d.altLeft || d.altRight) return true;
    if (d.vtShift > 0 && (d.vtShift & (8 | 2))) return true;
    return d.pending.size() == 1 && static_cast<uint8_t>(d.pending[0]) == kEsc;
}

}  // namespace zk::platform
