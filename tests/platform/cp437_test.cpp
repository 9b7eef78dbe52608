// Code page 437 text for the readers of UTF-8: which bytes stay as they are and which become
// their glyphs, in each of the three conversions.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace zk::platform {
namespace {

TEST(Cp437, EachConversionKeepsItsOwnBytes) {
    struct Case {
        const char* what;
        std::string in;
        std::string utf8;    // Cp437ToUtf8: ASCII and the controls stay
        std::string glyphs;  // Cp437ToUtf8Glyphs: only printable ASCII stays
        std::string host;    // HostTextGlyphs: all but the controls stay
    };
    const Case cases[] = {
        {"printable ASCII", "READ.ME", "READ.ME", "READ.ME", "READ.ME"},
        {"a control and DEL", "a\x01z\x7f", "a\x01z\x7f", "a\u263Az\u2302", "a\u263Az\u2302"},
        {"an escape sequence", "\x1b[2J", "\x1b[2J", "\u2190[2J", "\u2190[2J"},
        {"a high byte", "caf\x82", "caf\u00E9", "caf\u00E9", "caf\x82"},
        {"UTF-8 bytes", "\xC3\xA9!", "\u251C\u2310!", "\u251C\u2310!", "\xC3\xA9!"},
        {"the last byte and a tab", "\xFE\t", "\u25A0\t", "\u25A0\u25CB", "\xFE\u25CB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp437ToUtf8(c.in), c.utf8) << c.what;
        EXPECT_EQ(Cp437ToUtf8Glyphs(c.in), c.glyphs) << c.what;
        EXPECT_EQ(HostTextGlyphs(c.in), c.host) << c.what;
    }
}

}  // namespace
}  // namespace zk::platform
