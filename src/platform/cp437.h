// Code page 437: the PC character set of screen cells, archive member names and printed text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zk::platform {

// The Unicode code point of the PC glyph for a byte (0x01-0x1F and 0x7F are their glyphs,
// not controls; 0x00 is a blank).
char32_t Cp437ToUnicode(uint8_t b);

// The code page 437 byte whose glyph is the code point, or -1 when it has none.
int UnicodeToCp437(char32_t cp);

void AppendUtf8(std::string& out, char32_t cp);
// The same into out (room for 4 bytes); returns how many it wrote.
size_t EncodeUtf8(char32_t cp, char* out);

// Host text (UTF-8) as code page 437 for the screen; a character with no glyph, or a byte that
// is not valid UTF-8, becomes the replacement glyph.
std::string Utf8ToCp437(std::string_view utf8, uint8_t replacement = 0xA8 /* ¿ */);

// Text that may mix host text (UTF-8) with raw code page 437 bytes, for the screen: ASCII and
// control bytes stay as they are, valid UTF-8 becomes its glyph (or the replacement glyph),
// and a byte that is not valid UTF-8 is taken as the code page 437 byte it is.
std::string Utf8ToCp437Safe(std::string_view text, uint8_t replacement = 0xA8);

// Code page 437 bytes as UTF-8 (for member names that become host file names).
std::string Cp437ToUtf8(std::string_view cp437);

// Length of the UTF-8 sequence a lead byte starts: 1 for ASCII, 2 to 4 for a lead byte of a
// well-formed sequence, 0 for a byte that cannot start one (continuation bytes, C0, C1, F5-FF).
size_t Utf8Length(uint8_t lead);

// Code page 437 bytes as UTF-8 for a terminal, a pipe or a log: like Cp437ToUtf8, but the
// control bytes (0x01-0x1F, 0x7F) become their glyphs too, so a name cannot move the cursor,
// clear the screen or retitle the window of whoever reads it.
std::string Cp437ToUtf8Glyphs(std::string_view cp437);
// Host text (UTF-8, or any bytes) for the same readers: the control bytes become their code
// page 437 glyphs, every other byte stays as it is.
std::string HostTextGlyphs(std::string_view text);

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFD for a malformed sequence.
char32_t NextUtf8(std::string_view s, size_t& i);

}  // namespace zk::platform
