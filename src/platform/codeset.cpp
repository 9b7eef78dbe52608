#include "platform/codeset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/cp437.h"

namespace zk::platform {
namespace {

// "ISO-8859-1", "iso88591" and "ISO_8859-1" all say the same: compare without case and
// without the separators.
std::string Squeeze(std::string_view name) {
    std::string s;
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ') continue;
        s.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    }
    return s;
}

// A code point written in the codeset as one byte, or -1.
int OneByte(iconv_t cd, char32_t cp) {
    std::string utf8;
    AppendUtf8(utf8, cp);
    char out[8];
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char* o = out;
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return -1;
    char* flushAt = o;
    iconv(cd, nullptr, nullptr, &flushAt, &outLeft);  // a stateful codeset's shift back
    if (flushAt - out != 1) return -1;
    return static_cast<unsigned char>(out[0]);
}

// DEC Special Graphics for lines, frames and shades: the frame's double lines come out
// single, as the set has no double ones.
char DecChar(uint8_t b) {
    switch (b) {
        case 0xB0:
        case 0xB1:
        case 0xB2: return 'a';  // shades: the checkerboard
        case 0xB3:
        case 0xBA: return 'x';
        case 0xC4:
        case 0xCD: return 'q';
        case 0xB4:
        case 0xB5:
        case 0xB6:
        case 0xB9: return 'u';
        case 0xC3:
        case 0xC6:
        case 0xC7:
        case 0xCC: return 't';
        case 0xC1:
        case 0xCA:
        case 0xCF:
        case 0xD0: return 'v';
        case 0xC2:
        case 0xCB:
        case 0xD1:
        case 0xD2: return 'w';
        case 0xC5:
        case 0xCE:
        case 0xD7:
        case 0xD8: return 'n';
        case 0xB7:
        case 0xB8:
        case 0xBB:
        case 0xBF: return 'k';
        case 0xBC:
        case 0xBD:
        case 0xBE:
        case 0xD9: return 'j';
        case 0xC0:
        case 0xC8:
        case 0xD3:
        case 0xD4: return 'm';
        case 0xC9:
        case 0xD5:
        case 0xD6:
        case 0xDA: return 'l';
        default: return 0;
    }
}

// ASCII stand-ins for 0x00-0x1F, 0x7F and 0x80-0xFF (letters without their accents).
constexpr char kLowStandIns[] = " oo*****#o#oo***><|!PS-|^v><L-^v^";
static_assert(sizeof kLowStandIns == 34);
constexpr char kHighStandIns[] =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--24!<>"   // A0
    "###|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#_||~"   // D0
    "aBGpEsutFTOd8pen"   // E0
    "=+><()/=o..vn2# ";  // F0

static_assert(sizeof kHighStandIns == 129);

}  // namespace

char AsciiStandIn(uint8_t b) {
    if (b >= 0x20 && b < 0x7F) return static_cast<char>(b);
    if (b == 0x7F) return kLowStandIns[32];
    if (b < 0x20) return kLowStandIns[b];
    return kHighStandIns[b - 0x80];
}

namespace {

// The codeset part of the locale's name ("en_US.UTF-8@euro" -> "UTF-8"), from the first of
// LC_ALL, LC_CTYPE and LANG that is set.
std::string CodesetInName() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string_view s = v;
        size_t dot = s.find('.');
        if (dot == std::string_view::npos) return {};
        s.remove_prefix(dot + 1);
        return std::string(s.substr(0, s.find('@')));
    }
    return {};
}

}  // namespace

Codeset DetectCodeset(std::string& name) {
    name.clear();
    // A name that says UTF-8 means UTF-8 whether or not the locale is installed: no need to
    // load the locale's data to ask.
    if (Squeeze(CodesetInName()) == "UTF8") {
        name = "UTF-8";
        return Codeset::Utf8;
    }
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        name = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
    } else {
        // Not installed here; the terminal was still set up for what the name says.
        name = CodesetInName();
    }
    const std::string s = Squeeze(name);
    if (s == "UTF8") return Codeset::Utf8;
    if (s.empty() || s == "ANSIX3.41968" || s == "ASCII" || s == "USASCII") {
        name = "ANSI_X3.4-1968";
        return Codeset::Ascii;
    }
    iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        name = "ANSI_X3.4-1968";
        return Codeset::Ascii;
    }
    iconv_close(cd);
    return Codeset::EightBit;
}

std::array<char32_t, 128> CodesetHighBytes(Codeset cs, const std::string& name) {
    std::array<char32_t, 128> table{};
    for (int b = 0xA0; b <= 0xFF; ++b)
        table[static_cast<size_t>(b - 0x80)] = static_cast<char32_t>(b);
    if (cs != Codeset::EightBit) return table;
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in[1] = {static_cast<char>(b)};
        unsigned char out[8];
        char* ip = in;
        size_t inLeft = 1;
        char* op = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char32_t cp = 0;
        if (iconv(cd, &ip, &inLeft, &op, &outLeft) != static_cast<size_t>(-1) && outLeft == 4)
            cp = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        table[static_cast<size_t>(b - 0x80)] = cp >= 0xA0 ? cp : 0;
    }
    iconv_close(cd);
    return table;
}

const GlyphTable& GlyphsFor(Codeset cs, const std::string& name) {
    static const GlyphTable utf8 = [] {
        GlyphTable t;
        for (int b = 0; b < 256; ++b) {
            // CP437 glyphs all lie below U+10000: one to three bytes of UTF-8.
            const char32_t cp =
                b == 0 || b == 0xFF ? U' ' : Cp437ToUnicode(static_cast<uint8_t>(b));
            GlyphOut& g = t[static_cast<size_t>(b)];
            g.len = static_cast<uint8_t>(EncodeUtf8(cp, g.bytes));
        }
        return t;
    }();
    if (cs == Codeset::Utf8) return utf8;
    // One table per codeset, built once (references to them stay valid).
    static std::map<std::string, GlyphTable> built;
    const std::string key = (cs == Codeset::Ascii ? "ascii:" : "8bit:") + name;
    auto found = built.find(key);
    if (found != built.end()) return found->second;
    GlyphTable& other = built[key];
    iconv_t cd =
        cs == Codeset::EightBit ? iconv_open(name.c_str(), "UTF-8") : reinterpret_cast<iconv_t>(-1);
    const bool conv = cd != reinterpret_cast<iconv_t>(-1);
    for (int b = 0; b < 256; ++b) {
        GlyphOut& g = other[static_cast<size_t>(b)];
        const uint8_t byte = static_cast<uint8_t>(b);
        g = GlyphOut{};
        if (b == 0 || b == 0xFF) continue;
        if (b >= 0x20 && b < 0x7F) {
            g.bytes[0] = static_cast<char>(b);
            continue;
        }
        if (char d = DecChar(byte)) {
            g.bytes[0] = d;
            g.dec = true;
            continue;
        }
        int own = conv ? OneByte(cd, Cp437ToUnicode(byte)) : -1;
        g.bytes[0] = own >= 0xA0 ? static_cast<char>(own) : AsciiStandIn(byte);
    }
    if (conv) iconv_close(cd);
    return other;
}

void AppendGlyphs(const GlyphTable& table, std::string_view cp437, std::string& out) {
    bool dec = false;
    for (char c : cp437) {
        const GlyphOut& g = table[static_cast<unsigned char>(c)];
        if (g.dec != dec) {
            out += g.dec ? "\x1b(0" : "\x1b(B";
            dec = g.dec;
        }
        out.append(g.bytes, g.len);
    }
    if (dec) out += "\x1b(B";
}

}  // namespace zk::platform
