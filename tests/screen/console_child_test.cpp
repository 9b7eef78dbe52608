// The console as a child program's terminal: what the child writes lands in the grid, escape
// sequences are dropped, the cursor query is answered; keys become terminal bytes.
#include "screen/console_child.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace {

std::string RowText(int row, int col, int len) {
    std::string s;
    for (int c = col; c < col + len; ++c) s += static_cast<char>(zk::CellAt(row, c).ch);
    return s;
}

struct Written {
    std::string reply;
};

// Writes the pieces one after the other (sequences may be split anywhere) on a cleared screen.
Written Write(const std::vector<std::string>& pieces) {
    zk::ConWindow(1, 1, 80, 25);
    zk::ConTextAttr(0x07);
    zk::ConClrScr();
    zk::ChildOutputState s;
    Written w;
    for (const std::string& p : pieces) zk::ConWriteChild(s, p, w.reply);
    return w;
}

TEST(ConsoleChild, TextLandsWhereTheCursorIsAndSequencesAreDropped) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::string row1, row2;  // the first columns of rows 1 and 2
    } cases[] = {
        {"lines", {"hello\r\nworld"}, "hello", "world"},
        {"colour codes", {"\x1b[1;31mred\x1b[0m plain"}, "red plain", "     "},
        {"split sequence", {"a\x1b[", "3", "2mb"}, "ab", " "},
        {"title string", {"\x1b]0;the title\x07ok \x1b]2;x\x1b\\end"}, "ok end", " "},
        {"charset selection",
         {"\x1b(Bx\x1b"
          "=y"},
         "xy",
         " "},
        {"other controls dropped",
         {"a\x01\x02\x0b\x0c"
          "b"},
         "ab",
         " "},
        {"tab stops", {"a\tb\r\n1234567\tc"}, "a       b", "1234567 c"},
        {"UTF-8 as code page 437", {"\xC3\xA9t\xC3", "\xA9 \xE2\x94\x80"}, "\x82t\x82 \xC4", " "},
        {"no glyph", {"\xE2\x82\xAC!"}, "\xA8!", " "},  // the euro sign has none
        {"bytes that are not UTF-8",
         {"\x82\x41\xFF"},
         "\x82"
         "A\xFF",
         " "},
        {"backspace", {"abc\b\bX"}, "aXc", " "},
    };
    for (const Case& c : cases) {
        Written w = Write(c.pieces);
        EXPECT_EQ(RowText(1, 1, static_cast<int>(c.row1.size())), c.row1) << c.what;
        EXPECT_EQ(RowText(2, 1, static_cast<int>(c.row2.size())), c.row2) << c.what;
        EXPECT_EQ(w.reply, "") << c.what;
    }
}

TEST(ConsoleChild, CursorPositionQueryIsAnsweredAndOtherQueriesAreNot) {
    Written w = Write({"abc\r\n\r\nxy\x1b[6n\x1b[5n\x1b[c"});
    EXPECT_EQ(w.reply, "\x1b[3;3R");
    EXPECT_EQ(RowText(3, 1, 3), "xy ");
}

// The report is row first, then column, both counted from 1.
TEST(ConsoleChild, CursorPositionReportGivesTheRowThenTheColumn) {
    struct Case {
        const char* written;
        const char* reply;
    } cases[] = {
        {"\r\nabcdefgh", "\x1b[2;9R"},
        {"a\r\n\r\n\r\n\r\n", "\x1b[5;1R"},
        {"\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n123456789012345678901234567890123456789012345"
         "6789012345678901234567890abcdefghi",
         "\x1b[12;80R"},
        {"", "\x1b[1;1R"},
    };
    for (const Case& c : cases) {
        Written w = Write({c.written, "\x1b[6n"});
        EXPECT_EQ(w.reply, c.reply) << c.written;
    }
}

TEST(ConsoleChild, KeysAsATerminalSendsThem) {
    struct Case {
        uint8_t ch, code;
        std::string bytes;
    } cases[] = {
        {13, 0, "\r"},
        {8, 0, "\x7f"},
        {27, 0, "\x1b"},
        {'y', 0, "y"},
        {3, 0, "\x03"},
        {0x82, 0, "\xC3\xA9"},
        {0, 72, "\x1b[A"},
        {0, 80, "\x1b[B"},
        {0, 83, "\x1b[3~"},
        {0, 59, "\x1bOP"},
        {0, 18,
         "\x1b"
         "e"},
        {0, 45, "\x1bx"},
        {0, 16, "\x1bq"},
        {0, 50, "\x1bm"},
        {0, 200, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zk::ChildKeyBytes(c.ch, c.code), c.bytes) << int(c.ch) << " " << int(c.code);
}

// Every Alt-letter the key decoder makes of what a terminal sends goes to the processor as
// that terminal's bytes again.
TEST(ConsoleChild, AltLettersGoBackAsTheDecoderReadThem) {
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string sent = {'\x1b', letter};
        zk::platform::KeyDecoder d;
        std::string keys;
        zk::platform::KeyFeed(d, reinterpret_cast<const uint8_t*>(sent.data()), 2, 0, keys);
        ASSERT_EQ(keys.size(), 2u) << letter;
        EXPECT_EQ(keys[0], '\0') << letter;
        EXPECT_EQ(zk::ChildKeyBytes(0, static_cast<uint8_t>(keys[1])), sent) << letter;
    }
}

}  // namespace
