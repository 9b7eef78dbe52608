// The locale's character set, for terminals that do not speak UTF-8: which codeset it is,
// how its bytes read as characters, and how code page 437 glyphs are written in it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace zk::platform {

// The codeset of the locale the environment names (LC_ALL, LC_CTYPE, LANG, in that order).
// A locale that is not installed here still tells its codeset by its name
// ("de_DE.ISO-8859-1"). `name` receives the codeset's name (for iconv).
Codeset DetectCodeset(std::string& name);

// What each byte 0x80-0xFF typed on a terminal in that codeset means: table[b - 0x80] is its
// code point, 0 for none (C1 controls). Bytes the codeset leaves undefined (ASCII, the C
// locale) read as ISO-8859-1, which is what an eight-bit terminal in that locale sends.
std::array<char32_t, 128> CodesetHighBytes(Codeset cs, const std::string& name);

// How one code page 437 glyph is written to the terminal.
struct GlyphOut {
    char bytes[4] = {' ', 0, 0, 0};
    uint8_t len = 1;
    bool dec = false;  // a character of the DEC Special Graphics set (shifted in with ESC ( 0)
};
using GlyphTable = std::array<GlyphOut, 256>;

// The table for a codeset: UTF-8 writes every glyph as itself; any other codeset writes lines
// and frames (double lines drawn single) and shades through the DEC Special Graphics set,
// other glyphs as the codeset's own character where it has one, else an ASCII stand-in
// (the tag mark as >, the arrows as ^ and v). 0x00 and 0xFF are blanks.
const GlyphTable& GlyphsFor(Codeset cs, const std::string& name);

// Appends the glyphs of code page 437 text, switching the DEC set in and out as needed;
// the text ends with the ASCII set in force.
void AppendGlyphs(const GlyphTable& table, std::string_view cp437, std::string& out);

// The plain ASCII stand-in for a code page 437 glyph (itself for ASCII).
char AsciiStandIn(uint8_t cp437);

}  // namespace zk::platform
