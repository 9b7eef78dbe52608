// Terminals whose locale is not UTF-8: which codeset the environment names, how glyphs are
// written in it, and how typed bytes read in it.
#include "platform/codeset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/keys.h"
#include "platform/render.h"

namespace zk::platform {
namespace {

// Sets the locale variables for one case and puts them back afterwards.
struct LocaleEnv {
    // Saved as copies, since a pointer from getenv may stop being valid once setenv or unsetenv
    // changes that variable.
    std::string saved[3];
    // Tells a variable that was unset from one that was set to the empty string, which saved alone
    // cannot show.
    bool had[3] = {};
    // The order must match the constructor's arguments, because value i goes to variable i and is
    // restored by the same index.
    static constexpr const char* kVars[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    // A null argument unsets the variable and "" sets it empty; the cases need both, as the two
    // are different states of the environment.
    LocaleEnv(const char* lcAll, const char* lcCtype, const char* lang) {
        const char* values[3] = {lcAll, lcCtype, lang};
        for (int i = 0; i < 3; ++i) {
            if (const char* v = std::getenv(kVars[i])) {
                had[i] = true;
                saved[i] = v;
            }
            if (values[i])
                setenv(kVars[i], values[i], 1);
            else
                unsetenv(kVars[i]);
        }
    }
    // Runs at the end of each pass of the case loop, so one case's locale never reaches the next,
    // nor the tests that follow.
    ~LocaleEnv() {
        for (int i = 0; i < 3; ++i) {
            if (had[i])
                setenv(kVars[i], saved[i].c_str(), 1);
            else
                unsetenv(kVars[i]);
        }
    }
};

TEST(Codeset, TheEnvironmentNamesIt) {
    struct Case {
        const char *lcAll, *lcCtype, *lang;
        Codeset want;
        // Null leaves the name unchecked, so those rows say nothing about what DetectCodeset puts
        // there.
        const char* name;  // for an eight-bit codeset
    };
    const Case cases[] = {
        {nullptr, nullptr, "C.UTF-8", Codeset::Utf8, nullptr},
        {nullptr, nullptr, "C", Codeset::Ascii, nullptr},
        {nullptr, nullptr, "POSIX", Codeset::Ascii, nullptr},
        {nullptr, nullptr, nullptr, Codeset::Ascii, nullptr},
        {"C", nullptr, "C.UTF-8", Codeset::Ascii, nullptr},  // LC_ALL wins
        {nullptr, "C", "C.UTF-8", Codeset::Ascii, nullptr},  // then LC_CTYPE
        {"", "", "C.UTF-8", Codeset::Utf8, nullptr},         // empty ones do not count
        // Locales that are not installed here still say their codeset.
        {nullptr, nullptr, "de_DE.ISO-8859-1", Codeset::EightBit, "ISO-8859-1"},
        {nullptr, nullptr, "fr_FR.ISO-8859-15@euro", Codeset::EightBit, "ISO-8859-15"},
        {nullptr, nullptr, "ru_RU.KOI8-R", Codeset::EightBit, "KOI8-R"},
        {nullptr, nullptr, "fr_FR.utf8", Codeset::Utf8, nullptr},
        {nullptr, nullptr, "xx_YY.NO-SUCH-CODESET", Codeset::Ascii, nullptr},
    };
    for (const Case& c : cases) {
        // Must stand before the call to DetectCodeset and stay alive through it, as the codeset is
        // read from these variables.
        LocaleEnv env(c.lcAll, c.lcCtype, c.lang);
        std::string name;
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") +
                     " " + (c.lang ? c.lang : "-"));
        EXPECT_EQ(DetectCodeset(name), c.want);
        if (c.name) {
            EXPECT_EQ(name, c.name);
        }
    }
}

// Folds the line-set flag and the bytes into one string, so a single comparison covers both: 0xC9
// gives "DEC:l", while a plain letter l would give "l".
std::string Glyph(const GlyphTable& t, uint8_t b) {
    const GlyphOut& g = t[b];
    return (g.dec ? "DEC:" : "") + std::string(g.bytes, g.len);
}

TEST(Codeset, GlyphsOutsideUtf8) {
    // Both tables are held and read in turn below, so asking for the second must leave the first
    // intact.
    const GlyphTable& ascii = GlyphsFor(Codeset::Ascii, "ANSI_X3.4-1968");
    const GlyphTable& latin1 = GlyphsFor(Codeset::EightBit, "ISO-8859-1");
    struct Case {
        uint8_t cp437;
        const char* ascii;
        const char* latin1;
    };
    // Where the columns differ, Latin-1 has the character itself and ASCII falls back to a
    // lookalike: 0x82 is the byte E9 in one and "e" in the other. Line glyphs are the same in
    // both, since they come from the terminal's line set.
    const Case cases[] = {
        {'A', "A", "A"},          {0xC9, "DEC:l", "DEC:l"},  // ╔: double lines drawn single
        {0xCD, "DEC:q", "DEC:q"},                            // ═
        {0xBA, "DEC:x", "DEC:x"},                            // ║
        {0xBB, "DEC:k", "DEC:k"},                            // ╗
        {0xC8, "DEC:m", "DEC:m"},                            // ╚
        {0xBC, "DEC:j", "DEC:j"},                            // ╝
        {0xCC, "DEC:t", "DEC:t"},                            // ╠
        {0xB9, "DEC:u", "DEC:u"},                            // ╣
        {0xCA, "DEC:v", "DEC:v"},                            // ╩
        {0xCB, "DEC:w", "DEC:w"},                            // ╦
        {0xCE, "DEC:n", "DEC:n"},                            // ╬
        {0xC4, "DEC:q", "DEC:q"},                            // ─
        {0xC7, "DEC:t", "DEC:t"},                            // ╟
        {0xB0, "DEC:a", "DEC:a"},                            // shades: the checkerboard
        {0xB2, "DEC:a", "DEC:a"}, {0xDB, "#", "#"},          // no block in the set
        {0x10, ">", ">"},                                    // the tag mark
        {0x18, "^", "^"},         {0x19, "v", "v"},         {0x82, "e", "\xE9"},  // é
        {0x81, "u", "\xFC"},                                                      // ü
        {0xE1, "B", "\xDF"},                                                      // ß
        {0xF8, "o", "\xB0"},                                                      // °
        {0x14, "P", "\xB6"},                                                      // ¶
        {0xE3, "p", "p"},  // π: not in Latin-1
        {0x00, " ", " "},         {0xFF, " ", " "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Glyph(ascii, c.cp437), c.ascii) << std::hex << int(c.cp437);
        EXPECT_EQ(Glyph(latin1, c.cp437), c.latin1) << std::hex << int(c.cp437);
    }
    // Covers the bytes the table above leaves out. Line glyphs pass too, because within the line
    // set they are still written as ASCII letters.
    for (int b = 0; b < 256; ++b) {
        const GlyphOut& g = ascii[static_cast<size_t>(b)];
        ASSERT_EQ(g.len, 1) << b;
        EXPECT_GE(g.bytes[0], 0x20) << b;  // never a control, never beyond ASCII
        EXPECT_LT(g.bytes[0], 0x7F) << b;
    }
}

// KOI8-R puts lines, blocks and signs (° ² · ÷ ≤ ≥ ≈ √ ■) at 0x80-0x9F, the C1 controls of
// the ISO-8859 sets a terminal in that locale may still act on: no glyph is sent as one of
// those bytes, each comes as its ASCII stand-in.
TEST(Codeset, NoGlyphIsSentAsAByteOfTheC1Range) {
    const GlyphTable& koi8 = GlyphsFor(Codeset::EightBit, "KOI8-R");
    for (const uint8_t cp437 : {0xF8, 0xFD, 0xFA, 0xF6, 0xF3, 0xF2, 0xF7, 0xFB, 0xFE})
        EXPECT_EQ(Glyph(koi8, cp437), std::string(1, AsciiStandIn(cp437)))
            << std::hex << int(cp437);
    for (int b = 0; b < 256; ++b) {
        const GlyphOut& g = koi8[static_cast<size_t>(b)];
        ASSERT_EQ(g.len, 1) << b;
        const auto sent = static_cast<uint8_t>(g.bytes[0]);
        EXPECT_FALSE(sent >= 0x80 && sent < 0xA0) << std::hex << b << " sent as " << int(sent);
    }
}

TEST(Codeset, TextSwitchesTheLineSetInAndOut) {
    const GlyphTable& ascii = GlyphsFor(Codeset::Ascii, "ANSI_X3.4-1968");
    std::string out;
    // The three line glyphs share one switch in, the switch out comes before the space, and the
    // lone 0xBA at the end gets a pair of its own, so the text never ends with the line set on.
    AppendGlyphs(ascii, "\xC9\xCD\xBB ok \xBA", out);
    EXPECT_EQ(out, "\x1b(0lqk\x1b(B ok \x1b(0x\x1b(B");
    Renderer r;
    r.glyphs = &ascii;
    EXPECT_EQ(RenderText(r, "A\xC4"), "A\x1b(0q\x1b(B");
    // A Renderer with no table assigned writes UTF-8: 0xC4 becomes the three bytes of ─ with no
    // set switch.
    Renderer utf8;
    EXPECT_EQ(RenderText(utf8, "A\xC4"), "A\xE2\x94\x80");
}

TEST(Codeset, FramesEndWithTheAsciiSet) {
    const GlyphTable& ascii = GlyphsFor(Codeset::Ascii, "ANSI_X3.4-1968");
    Renderer r;
    r.glyphs = &ascii;
    PcCell cells[2 * 4];
    // The literal is split after \xBA because a and b are hex digits and would otherwise be read
    // as part of the escape.
    const char* text =
        "\xC9\xCD\xCD\xBB"
        "\xBA"
        "ab\xBA";
    for (int i = 0; i < 8; ++i) cells[i].ch = static_cast<uint8_t>(text[i]);
    std::string out = RenderFrame(r, cells, 2, 4, 1, 1, false);
    EXPECT_NE(out.find("\x1b(0lqqk"), std::string::npos) << out;
    // Checks the second row from its first x onwards; what stands before it is left open, as
    // moving to the row may put bytes there.
    EXPECT_NE(out.find("x\x1b(Bab\x1b(0x"), std::string::npos) << out;
    const size_t lastIn = out.rfind("\x1b(0"), lastOut = out.rfind("\x1b(B");
    EXPECT_GT(lastOut, lastIn);
    // The unsigned char matters: where plain char is signed, a byte above 0x7F would be negative
    // and pass.
    for (unsigned char c : out) EXPECT_LT(c, 0x80);
    // A change later on that needs the set again shifts it in again.
    cells[6].ch = 0xC4;
    // The same Renderer draws again after only cell 6, the b of the second row, has changed. The
    // new line glyph must carry its own switch in and out.
    std::string next = RenderFrame(r, cells, 2, 4, 1, 1, false);
    EXPECT_NE(next.find("\x1b(0q\x1b(B"), std::string::npos) << next;
}

TEST(Codeset, TypedBytesReadInTheCodeset) {
    KeyDecoder d;
    d.eightBit = true;
    d.high = CodesetHighBytes(Codeset::EightBit, "ISO-8859-15");
    // The array starts at byte 0x80, hence the subtraction. 0xA4 is the telling entry, being the
    // euro sign in ISO-8859-15 but not in ISO-8859-1.
    EXPECT_EQ(d.high[0xE9 - 0x80], U'é');
    EXPECT_EQ(d.high[0xA4 - 0x80], U'€');
    EXPECT_EQ(d.high[0x85 - 0x80], 0u);  // a C1 control is no character
    std::string out;
    const std::string in = "a\xE9\xFC\x1b\xE9z";  // Alt with é has no PC code
    // é and ü arrive as single bytes and leave as their PC codes 0x82 and 0x81. The ESC takes the
    // second é with it, and the z shows that decoding goes on after the dropped pair.
    KeyFeed(d, reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()), 0, out);
    KeyTimeout(d, 1000, out);
    EXPECT_EQ(out, "a\x82\x81z");
    // The C locale: an eight-bit terminal there sends ISO-8859-1.
    auto c = CodesetHighBytes(Codeset::Ascii, "ANSI_X3.4-1968");
    EXPECT_EQ(c[0xE9 - 0x80], U'é');
}

}  // namespace
}  // namespace zk::platform
