/*
 * Checks the key decoder by feeding it terminal byte strings at made-up times and comparing the PC
 * key stream it appends to out, where an extended key is a NUL followed by its code. KeyFeed takes
 * bytes with a clock value in milliseconds, and KeyTimeout settles what is still waiting, so no
 * test really sleeps. One KeyDecoder carries state from call to call: unfinished bytes in pending,
 * plus side lists for mouse events, terminal replies and typed characters. Mouse and typed entries
 * are tied to the stream by their index in out, so a caller must keep using the same out or clear
 * the lists with it.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zk::platform {
namespace {

// An extended key in the PC key stream.
std::string X(int code) { return std::string(1, '\0') + static_cast<char>(code); }

// Decodes a whole input, then lets every wait run out.
std::string Decode(const std::string& in, bool kitty = false) {
    // The input arrives at 1000 and the timeout comes at 5000, far beyond the wait, so a trailing
    // Esc comes out as a key and an unfinished sequence is dropped before the result is compared.
    KeyDecoder d;
    d.kitty = kitty;
    std::string out;
    KeyFeed(d, reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()), 1000, out);
    KeyTimeout(d, 5000, out);
    return out;
}

// The length goes along with the pointer, so a NUL inside the input reaches the decoder as a byte
// and does not end the text. Times are the caller's own and should not run backwards within a
// test.
void Feed(KeyDecoder& d, const std::string& in, int64_t t, std::string& out) {
    KeyFeed(d, reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()), t, out);
}

// Decodes an input that arrives in two pieces, cut before byte k, then lets every wait run out.
std::string DecodeInTwo(KeyDecoder& d, const std::string& in, size_t k) {
    // The pieces come 10 ms apart, which has to stay below kEscWaitMs. With a longer gap an Esc at
    // the cut would become a key of its own, and the result would rightly differ from the unsplit
    // one.
    std::string out;
    Feed(d, in.substr(0, k), 1000, out);
    Feed(d, in.substr(k), 1010, out);
    KeyTimeout(d, 5000, out);
    return out;
}

// One input and the whole key stream expected from it. The fields are std::string because both
// sides may hold NUL bytes; name is printed when the comparison fails.
struct Case {
    const char* name;
    std::string in;
    std::string want;
};

// These are std::string objects, not literals, so that the tables can join them with + and a
// following literal.
const std::string E = "\x1b";
const std::string CSI = "\x1b[";
const std::string SS3 = "\x1bO";

// Inputs in the older xterm, rxvt and console forms. The second parameter of a sequence is 1 plus
// the modifier bits: Shift 1, Alt 2, Ctrl 4, CapsLock 64, NumLock 128. So in 1;5A the 5 is Ctrl
// and gives 141, and 1;3A is Alt and gives 152. With locks, 69 is 1+64+4, still Ctrl+Up, and 130
// is 1+128+1, Shift+Down, which gives the plain code 80.
std::vector<Case> LegacyCases() {
    // Malformed input must cost no good bytes: in the skipped UTF-8 case the lead byte 0xC3 is
    // followed by '(', which is no continuation byte, so the lead is dropped and '(' is still
    // delivered. In the same way the CR that breaks off a CSI sequence is itself kept as Enter.
    return {
        {"plain letters and digits", "aZ5 ~", "aZ5 ~"},
        {"CR is Enter", "\r", "\r"},
        {"LF is Enter", "\n", "\r"},
        {"DEL is Backspace", "\x7f", "\b"},
        {"BS is Backspace", "\b", "\b"},
        {"Tab", "\t", "\t"},
        {"Ctrl+A and Ctrl+Z pass", "\x01\x1a", "\x01\x1a"},
        {"Ctrl+Space has no PC character", std::string(1, '\0'), ""},
        {"xterm cursor keys", CSI + "A" + CSI + "B" + CSI + "C" + CSI + "D",
         X(72) + X(80) + X(77) + X(75)},
        {"application cursor keys", SS3 + "A" + SS3 + "B" + SS3 + "C" + SS3 + "D",
         X(72) + X(80) + X(77) + X(75)},
        {"xterm Home End", CSI + "H" + CSI + "F" + SS3 + "H" + SS3 + "F",
         X(71) + X(79) + X(71) + X(79)},
        {"console and rxvt Home End", CSI + "1~" + CSI + "4~" + CSI + "7~" + CSI + "8~",
         X(71) + X(79) + X(71) + X(79)},
        {"PgUp PgDn Ins Del", CSI + "5~" + CSI + "6~" + CSI + "2~" + CSI + "3~",
         X(73) + X(81) + X(82) + X(83)},
        {"keypad 5 in every form", CSI + "E" + SS3 + "E" + CSI + "G" + SS3 + "u",
         X(76) + X(76) + X(76) + X(76)},
        {"application keypad minus plus enter", SS3 + "m" + SS3 + "k" + SS3 + "l" + SS3 + "M",
         X(74) + X(78) + X(78) + "\r"},
        {"F1-F4 as SS3", SS3 + "P" + SS3 + "Q" + SS3 + "R" + SS3 + "S",
         X(59) + X(60) + X(61) + X(62)},
        {"F5-F10 as tilde",
         CSI + "15~" + CSI + "17~" + CSI + "18~" + CSI + "19~" + CSI + "20~" + CSI + "21~",
         X(63) + X(64) + X(65) + X(66) + X(67) + X(68)},
        {"F1-F4 as tilde", CSI + "11~" + CSI + "12~" + CSI + "13~" + CSI + "14~",
         X(59) + X(60) + X(61) + X(62)},
        {"console F1-F5", CSI + "[A" + CSI + "[B" + CSI + "[C" + CSI + "[D" + CSI + "[E",
         X(59) + X(60) + X(61) + X(62) + X(63)},
        {"Shift on cursor and editing keys gives the plain key",
         CSI + "1;2A" + CSI + "1;2D" + CSI + "1;2H" + CSI + "1;2F" + CSI + "5;2~" + CSI + "6;2~" +
             CSI + "2;2~" + CSI + "3;2~",
         X(72) + X(75) + X(71) + X(79) + X(73) + X(81) + X(82) + X(83)},
        {"Ctrl on cursor and editing keys gives the PC's Ctrl codes",
         CSI + "1;5H" + CSI + "1;5A" + CSI + "5;5~" + CSI + "1;5D" + CSI + "1;5E" + CSI + "1;5C" +
             CSI + "1;5F" + CSI + "1;5B" + CSI + "6;5~" + CSI + "2;5~" + CSI + "3;5~",
         X(119) + X(141) + X(132) + X(115) + X(143) + X(116) + X(117) + X(145) + X(118) + X(146) +
             X(147)},
        {"Alt on cursor and editing keys gives the PC's Alt codes",
         CSI + "1;3H" + CSI + "1;3A" + CSI + "5;3~" + CSI + "1;3D" + CSI + "1;3C" + CSI + "1;3F" +
             CSI + "1;3B" + CSI + "6;3~" + CSI + "2;3~" + CSI + "3;3~",
         X(151) + X(152) + X(153) + X(155) + X(157) + X(159) + X(160) + X(161) + X(162) + X(163)},
        {"Alt on keypad 5 and Ctrl with Alt give nothing",
         CSI + "1;3E" + CSI + "1;7A" + CSI + "6;7~", ""},
        {"locks do not count as modifiers", CSI + "1;69A" + CSI + "1;130B", X(141) + X(80)},
        {"function keys with Shift, Ctrl, Alt",
         CSI + "1;2P" + CSI + "1;5P" + CSI + "1;3P" + CSI + "21;2~" + CSI + "21;5~" + CSI +
             "21;3~" + CSI + "23;2~" + CSI + "24;5~" + CSI + "24;3~",
         X(84) + X(94) + X(104) + X(93) + X(103) + X(113) + X(135) + X(138) + X(140)},
        {"Shift+Tab", CSI + "Z", X(15)},
        {"Alt+letter either case",
         E + "x" + E + "X" + E + "e" + E + "t" + E + "u" + E + "p" + E + "D",
         X(45) + X(45) + X(18) + X(20) + X(22) + X(25) + X(32)},
        {"Alt+q and Alt+m ends of the table", E + "q" + E + "m" + E + "a" + E + "z",
         X(0x10) + X(0x32) + X(0x1E) + X(0x2C)},
        {"Alt+digit row", E + "1" + E + "9" + E + "0" + E + "-" + E + "=",
         X(120) + X(128) + X(129) + X(130) + X(131)},
        {"Alt+punctuation has no code", E + ";", ""},
        {"Esc Esc is two Esc keys", E + E, "\x1b\x1b"},
        {"rxvt Alt prefix on cursor keys", E + CSI + "A" + E + SS3 + "B" + E + CSI + "6~",
         X(152) + X(160) + X(161)},
        {"rxvt Alt prefix on other sequences", E + CSI + "Z" + E + SS3 + "M", X(15) + "\r"},
        {"Esc Esc then a letter", E + E + "x", "\x1b" + X(45)},
        {"Alt+Enter is dropped, not Esc then Enter", E + "\r", ""},
        {"several keys in one chunk", "ab" + CSI + "Ac" + SS3 + "P", "ab" + X(72) + "c" + X(59)},
        {"UTF-8 with a PC glyph", "\xc3\xa9\xe2\x94\x80\xc2\xa0", "\x82\xc4\xff"},
        {"xterm 8-bit meta is Latin-1 text", "\xc3\xa1", "\xa0"},
        {"UTF-8 without a PC glyph stands as the replacement glyph", "\xe2\x82\xac", "\xa8"},
        {"glyphs of the control range are not typed as controls", "\xe2\x98\xba", "\xa8"},
        {"malformed UTF-8 is skipped", "\xff\xc3(\x80x", "(x"},
        {"terminal replies are no keys", "a" + CSI + "?62;c" + CSI + "?0u" + CSI + "12;40R" + "b",
         "ab"},
        {"unknown CSI is consumed", CSI + "99x" + CSI + ">1;2m" + CSI + "200~" + "k", "k"},
        {"CSI broken by a control byte", CSI + "1;\r", "\r"},
        {"many parameters", CSI + "1;2;3;4;5;6;7;8;9;10;11A", X(72)},
        {"huge number", CSI + "99999999999999999999~", ""},
    };
}

// Inputs in the kitty protocol, CSI code;modifiers:event;text u, where event 1 is a press, 2 a
// repeat and 3 a release. Modifiers count as in the older form: 131 is 1+128+2, Alt with NumLock,
// and 67 is 1+64+2, Alt with CapsLock, so both still give Alt codes. Sequences ending in a letter
// or a tilde can carry the event field too, and their releases must make no key either.
std::vector<Case> KittyCases() {
    return {
        {"letter", CSI + "97u", "a"},
        {"shifted letter without text", CSI + "97;2u", "A"},
        {"letter with text", CSI + "97;;97u", "a"},
        {"shifted letter with text", CSI + "97;2;65u", "A"},
        {"non-ASCII text", CSI + "233;;233u", "\x82"},
        {"text without a glyph", CSI + "8364;;8364u", "\xa8"},
        {"repeat is a press", CSI + "97;1:2u", "a"},
        {"release is nothing", CSI + "97;1:3u" + CSI + "13;1:3u" + CSI + "1;1:3A" + CSI + "5;1:3~",
         ""},
        {"Alt+x", CSI + "120;3u", X(45)},
        {"Alt+x release", CSI + "120;3:3u", ""},
        {"Alt with NumLock and CapsLock", CSI + "120;131u" + CSI + "101;67u", X(45) + X(18)},
        {"Ctrl+c", CSI + "99;5u", "\x03"},
        {"Ctrl+Alt+c has no PC code", CSI + "99;7u", ""},
        {"Enter Esc Backspace Tab", CSI + "13u" + CSI + "27u" + CSI + "127u" + CSI + "9u",
         "\r\x1b\b\t"},
        {"Shift+Tab", CSI + "9;2u", X(15)},
        {"gray minus and plus, keypad Enter", CSI + "57412u" + CSI + "57413u" + CSI + "57414u",
         X(74) + X(78) + "\r"},
        {"keypad 5 with NumLock on", CSI + "57404;129u", "5"},
        {"keypad begin", CSI + "57427u" + CSI + "57427~" + CSI + "E", X(76) + X(76) + X(76)},
        {"keypad navigation", CSI + "57417u" + CSI + "57418u" + CSI + "57419u" + CSI + "57420u",
         X(75) + X(77) + X(72) + X(80)},
        {"keypad paging and editing",
         CSI + "57421u" + CSI + "57422u" + CSI + "57423u" + CSI + "57424u" + CSI + "57425u" + CSI +
             "57426u",
         X(73) + X(81) + X(71) + X(79) + X(82) + X(83)},
        {"legacy forms with event fields",
         CSI + "1;3A" + CSI + "1;1:2B" + CSI + "6;1:1~" + CSI + "1;5:2A",
         X(152) + X(80) + X(81) + X(141)},
        {"keypad keys with modifiers",
         CSI + "57419;5u" + CSI + "57422;3u" + CSI + "57423;2u" + CSI + "57412;5u",
         X(141) + X(161) + X(71) + X(142)},
        {"F keys", CSI + "P" + CSI + "Q" + CSI + "13~" + CSI + "S" + CSI + "15~",
         X(59) + X(60) + X(61) + X(62) + X(63)},
        {"modifier and lock keys alone",
         CSI + "57441u" + CSI + "57442;5u" + CSI + "57358u" + CSI + "57360u", ""},
        {"other functional keys", CSI + "57376u" + CSI + "57361u", ""},
    };
}

TEST(KeyDecoder, LegacyEncodings) {
    for (const Case& c : LegacyCases()) EXPECT_EQ(Decode(c.in), c.want) << c.name;
}

// The flag is set here, while the split test below runs the same inputs with the decoder's
// default, so the results must not depend on it.
TEST(KeyDecoder, KittyEncodings) {
    for (const Case& c : KittyCases()) EXPECT_EQ(Decode(c.in, true), c.want) << c.name;
}

// Over ssh a sequence can arrive in pieces: every split point must decode the same.
TEST(KeyDecoder, SequencesSplitAnywhere) {
    std::vector<Case> all = LegacyCases();
    for (const Case& c : KittyCases()) all.push_back(c);
    for (const Case& c : all) {
        // Starting at 1 and stopping before the size keeps both pieces non-empty; inputs of one
        // byte have no cut and are passed over. Each cut gets a fresh decoder, so nothing pending
        // leaks into the next one.
        for (size_t k = 1; k < c.in.size(); ++k) {
            KeyDecoder d;
            EXPECT_EQ(DecodeInTwo(d, c.in, k), c.want) << c.name << " split at " << k;
        }
    }
}

// CSI 27 u names the Esc key in full, unlike a bare Esc byte, which may begin a longer sequence.
// It is therefore delivered at once, and -1 says that there is nothing to wake up for.
TEST(KeyDecoder, KittyEscNeedsNoWait) {
    KeyDecoder d;
    d.kitty = true;
    std::string out;
    Feed(d, CSI + "27u", 0, out);
    EXPECT_EQ(out, "\x1b");
    EXPECT_EQ(KeyNextDeadline(d, 0), -1);
}

TEST(KeyDecoder, LoneEscWaitsThenBecomesEsc) {
    KeyDecoder d;
    std::string out;
    Feed(d, E, 100, out);
    EXPECT_EQ(out, "");
    // While the Esc waits, Alt counts as held, because the next byte may turn it into an Alt key.
    // That ends when the Esc is delivered.
    EXPECT_TRUE(KeyAltHeld(d));
    // The deadline is the time left, not a point on the clock: Esc came at 100, so at 130 the wait
    // has 30 ms less to run.
    EXPECT_EQ(KeyNextDeadline(d, 100), kEscWaitMs);
    EXPECT_EQ(KeyNextDeadline(d, 130), kEscWaitMs - 30);
    // The end of the wait is inclusive. One millisecond before it nothing happens; at exactly
    // kEscWaitMs the Esc comes out.
    KeyTimeout(d, 100 + kEscWaitMs - 1, out);
    EXPECT_EQ(out, "");
    KeyTimeout(d, 100 + kEscWaitMs, out);
    EXPECT_EQ(out, "\x1b");
    EXPECT_FALSE(KeyAltHeld(d));
    EXPECT_EQ(KeyNextDeadline(d, 200), -1);
}

TEST(KeyDecoder, EscPrefixWithinTheWaitIsAlt) {
    KeyDecoder d;
    std::string out;
    Feed(d, E, 100, out);
    // This is the last millisecond that still joins the two bytes; x then gives the Alt+X code 45
    // and no Esc appears.
    Feed(d, "x", 100 + kEscWaitMs - 1, out);
    EXPECT_EQ(out, X(45));
}

TEST(KeyDecoder, KeyAfterTheWaitIsEscThenKey) {
    // Even when nobody called KeyTimeout in between.
    KeyDecoder d;
    std::string out;
    Feed(d, E, 100, out);
    // KeyFeed has to settle the expired Esc by its own clock value before it looks at the new
    // bytes. Otherwise a late caller would turn Esc and then x into Alt+X.
    Feed(d, "x", 100 + kEscWaitMs + 50, out);
    EXPECT_EQ(out, "\x1bx");
}

TEST(KeyDecoder, IncompleteSequenceTimesOutAndIsDropped) {
    KeyDecoder d;
    std::string out;
    Feed(d, CSI + "1;", 100, out);
    EXPECT_EQ(KeyNextDeadline(d, 100), kEscWaitMs);
    Feed(d, "3", 120, out);  // still the same sequence: the wait is not extended
    EXPECT_EQ(KeyNextDeadline(d, 120), kEscWaitMs - 20);
    KeyTimeout(d, 200, out);
    EXPECT_EQ(out, "");
    // Had the dropped bytes CSI 1;3 been kept, this A would complete them as Alt+Up. It has to
    // arrive as a plain letter.
    Feed(d, "A", 210, out);
    EXPECT_EQ(out, "A");
}

// No key starts with `CSI ?`: a reply cut off waits for its rest however long it takes, and
// sets no deadline (nothing to wake up for).
TEST(KeyDecoder, ACutReplyWaitsForItsRest) {
    KeyDecoder d;
    std::string out;
    Feed(d, "a" + CSI + "?62", 100, out);
    EXPECT_EQ(KeyNextDeadline(d, 100), -1);
    KeyTimeout(d, 100 + 10 * kEscWaitMs, out);
    // The rest comes twenty waits after the beginning, and after a KeyTimeout call, yet it still
    // completes the reply. Losing the beginning would let ;22c through as typed characters.
    Feed(d, ";22c" + std::string("b"), 100 + 20 * kEscWaitMs, out);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(d.replies, std::vector<Reply>{Reply::DeviceAttributes});
    EXPECT_TRUE(d.pending.empty());
}

// Once the wait ends, a bare introducer is read as Alt plus its second character. Alt+O has the
// code 0x18, while Alt+[ has no PC code, so nothing comes out.
TEST(KeyDecoder, AltBracketAndAltOAtTheEndOfTheWait) {
    EXPECT_EQ(Decode(SS3), X(0x18));
    EXPECT_EQ(Decode(CSI), "");
}

// The feeds bring 1400 digits at the times 0 to 2, too early for the wait to clear anything, so
// the length alone must limit pending. What becomes of the overlong sequence is left open; the
// test asks only that the key after it gets through.
TEST(KeyDecoder, PendingInputStaysBounded) {
    KeyDecoder d;
    std::string out;
    std::string digits(7, '1');
    Feed(d, CSI, 0, out);
    for (int i = 0; i < 200; ++i) {
        Feed(d, digits, 1, out);
        ASSERT_LE(d.pending.size(), 80u);
    }
    Feed(d, "A", 2, out);
    Feed(d, "b", 3, out);
    EXPECT_EQ(out.back(), 'b');
}

// Random bytes in random chunks: never stuck, never a NUL without its code.
TEST(KeyDecoder, GarbageNeverBreaksTheStream) {
    // The fixed seed makes the run repeatable, so a failure comes back with the same bytes.
    std::mt19937 rng(12345);
    KeyDecoder d;
    std::string out;
    const char alphabet[] = "\x1b[O;:?~u1234567890ABCDEFHPQRSZmk\x7f\r\xc3\xa9\xe2\x94";
    int64_t t = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string chunk;
        int len = 1 + static_cast<int>(rng() % 12);
        // Three bytes in four come from the alphabet, which is rich in pieces of real sequences;
        // the rest are arbitrary. The minus one leaves out the literal's closing NUL, though an
        // arbitrary byte may still be a NUL.
        for (int i = 0; i < len; ++i)
            chunk.push_back(rng() % 4 ? alphabet[rng() % (sizeof alphabet - 1)]
                                      : static_cast<char>(rng()));
        t += rng() % 60;
        // The mode changes between chunks, even with a sequence half received, and pending must
        // stay bounded all the same.
        d.kitty = rng() % 2;
        Feed(d, chunk, t, out);
        ASSERT_LE(d.pending.size(), 80u);
        if (rng() % 3 == 0) KeyTimeout(d, t + kEscWaitMs, out);
    }
    // The stream is walked key by key: a NUL must be followed by a non-zero code, and the extra
    // step passes over that code so that it is not taken for a key of its own.
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\0') continue;
        ASSERT_LT(i + 1, out.size());
        ASSERT_NE(out[i + 1], '\0') << "at " << i;
        ++i;
    }
}

// Each step's held is the state after its input. In the third script both Alt keys (57443 and
// 57449) go down and one is released: Alt stays held until the other is released too, so the two
// keys have to be tracked separately.
TEST(KeyDecoder, AltHeldFromKittyAltEvents) {
    struct Step {
        std::string in;
        bool held;
    };
    // Older kitty: press without the Alt bit, release with it; newer: the state after.
    const std::vector<std::vector<Step>> scripts = {
        {{CSI + "57443u", true},
         {CSI + "120;3u", true},
         {CSI + "120;3:3u", true},
         {CSI + "57443;3:3u", false}},
        {{CSI + "57443;3u", true}, {CSI + "57443;1:3u", false}},
        {{CSI + "57449u", true},
         {CSI + "57443u", true},
         {CSI + "57449;3:3u", true},
         {CSI + "57443;3:3u", false}},
        {{CSI + "57443;3:2u", true}, {CSI + "97;3u", true}, {CSI + "57443;3:3u", false}},
    };
    for (size_t s = 0; s < scripts.size(); ++s) {
        KeyDecoder d;
        d.kitty = true;
        std::string out;
        for (const Step& st : scripts[s]) {
            Feed(d, st.in, 0, out);
            // The leading Esc is cut from the message so that it does not act on the terminal that
            // shows it.
            EXPECT_EQ(KeyAltHeld(d), st.held) << "script " << s << " after " << st.in.substr(1);
        }
    }
}

// Bits 2 and 8 of the state count as Alt, alone or with others: 8|1 is held, while 1 and 4 are
// not. The value -1 has every bit set, so a bare mask test would call it held; it must be told
// apart first.
TEST(KeyDecoder, AltHeldFromConsoleShiftState) {
    KeyDecoder d;
    const std::pair<int, bool> cases[] = {{0, false}, {-1, false}, {1, false},   {4, false},
                                          {8, true},  {2, true},   {8 | 1, true}};
    for (auto [state, held] : cases) {
        d.vtShift = state;
        EXPECT_EQ(KeyAltHeld(d), held) << state;
    }
}

}  // namespace
}  // namespace zk::platform

namespace zk::platform {
namespace {

// For kind None the row and col are not compared.
struct MouseCase {
    const char* name;
    std::string in;  // one report, fed alone
    MouseKind kind;  // None: no key at all
    int row, col;
};

// Mouse reports in both forms become the mouse key with the report beside its code byte;
// releases, motion, the middle button and sideways scrolling make nothing.
TEST(KeyDecoder, MouseReports) {
    const std::string csi = "\x1b[";
    // The older form is ESC [ M and three bytes, each raised by 32: button, column, row. So old(0,
    // 10, 3) ends in the bytes 32, 42 and 35.
    auto old = [](int b, int col, int row) {
        return std::string("\x1b[M") + static_cast<char>(b + 32) + static_cast<char>(col + 32) +
               static_cast<char>(row + 32);
    };
    // In the SGR form the column comes before the row, so <0;12;7M is row 7, column 12. Buttons 0,
    // 1 and 2 are left, middle and right, 64 and up the wheel; 16 is added for Ctrl and 32 for
    // motion. A final M is a press and a final m a release.
    const MouseCase cases[] = {
        {"SGR left press", csi + "<0;12;7M", MouseKind::Left, 7, 12},
        {"SGR left press with Ctrl", csi + "<16;3;4M", MouseKind::Left, 4, 3},
        {"SGR right press", csi + "<2;80;25M", MouseKind::Right, 25, 80},
        {"SGR wheel up", csi + "<64;5;6M", MouseKind::WheelUp, 6, 5},
        {"SGR wheel down", csi + "<65;5;6M", MouseKind::WheelDown, 6, 5},
        {"SGR far cell", csi + "<0;300;120M", MouseKind::Left, 120, 300},
        {"SGR release", csi + "<0;12;7m", MouseKind::None, 0, 0},
        {"SGR middle press", csi + "<1;12;7M", MouseKind::None, 0, 0},
        {"SGR motion with a button", csi + "<32;12;7M", MouseKind::None, 0, 0},
        {"SGR sideways wheel", csi + "<66;12;7M", MouseKind::None, 0, 0},
        {"SGR without a cell", csi + "<0;0;0M", MouseKind::None, 0, 0},
        {"old form left press", old(0, 10, 3), MouseKind::Left, 3, 10},
        {"old form right press", old(2, 1, 1), MouseKind::Right, 1, 1},
        {"old form wheel down", old(65, 2, 2), MouseKind::WheelDown, 2, 2},
        {"old form release", old(3, 10, 3), MouseKind::None, 0, 0},
    };
    for (const MouseCase& c : cases) {
        KeyDecoder d;
        // The k already in out shows that positions count from the start of the whole string: k is
        // at 0, the NUL at 1 and the mouse code at 2. The z fed after the report shows that none
        // of its bytes were left over or swallowed too many.
        std::string out = "k";
        Feed(d, c.in + "z", 1000, out);
        if (c.kind == MouseKind::None) {
            EXPECT_EQ(out, "kz") << c.name;
            EXPECT_TRUE(d.mouse.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(out, "k" + X(kMouseCode) + "z") << c.name;
        ASSERT_EQ(d.mouse.size(), 1u) << c.name;
        EXPECT_EQ(d.mouse[0].first, 2u) << c.name << ": beside the code byte";
        EXPECT_EQ(d.mouse[0].second.kind, c.kind) << c.name;
        EXPECT_EQ(d.mouse[0].second.row, c.row) << c.name;
        EXPECT_EQ(d.mouse[0].second.col, c.col) << c.name;
    }
}

// The terminal's replies to queries are no keys: each is named in the replies list, in the
// order they came, wherever the input is cut.
TEST(KeyDecoder, RepliesAreToldApartFromKeys) {
    const std::string csi = "\x1b[";
    using R = Reply;
    struct ReplyCase {
        const char* name;
        std::string in;
        std::string keys;
        std::vector<Reply> replies;
    };
    const ReplyCase cases[] = {
        {"DA1 between keys", "a" + csi + "?62;22c" + "b", "ab", {R::DeviceAttributes}},
        {"kitty flags", csi + "?0u", "", {R::KittyFlags}},
        {"kitty flags then DA1",
         csi + "?15u" + csi + "?1;2c",
         "",
         {R::KittyFlags, R::DeviceAttributes}},
        {"cursor position", csi + "12;40R" + "x", "x", {R::CursorPosition}},
        {"a kitty key is no reply", csi + "97u" + csi + "99;5u", "a\x03", {}},
        {"DA2 is not DA1", csi + ">0;95;0c" + "k", "k", {}},
        {"a reply after the rxvt Alt prefix",
         "\x1b" + csi + "?62c" + "z",
         "z",
         {R::DeviceAttributes}},
    };
    for (const ReplyCase& c : cases) {
        // Here the cuts include both ends, so an empty piece, before or after the input, must
        // change nothing.
        for (size_t k = 0; k <= c.in.size(); ++k) {
            KeyDecoder d;
            EXPECT_EQ(DecodeInTwo(d, c.in, k), c.keys) << c.name << " cut at " << k;
            EXPECT_EQ(d.replies, c.replies) << c.name << " cut at " << k;
        }
    }
}

// A button is held from its press to its release, in either report form, whether or not the
// press makes a mouse event (the middle button makes none); the wheel and motion leave it.
TEST(KeyDecoder, ButtonHeldFromPressToRelease) {
    const std::string csi = "\x1b[";
    // The two '!' are 33, column 1 and row 1 after taking off 32. A release in this form is button
    // 3 and does not say which button went up.
    auto old = [](int b) { return std::string("\x1b[M") + static_cast<char>(b + 32) + "!!"; };
    struct Step {
        std::string in;
        bool down;
    };
    // The codes 33 and 35 are motion, 32 added to the middle button and to no button: the first
    // keeps the button held, the second must not make it held. A key typed in between leaves the
    // state alone as well.
    const std::vector<std::vector<Step>> scripts = {
        {{csi + "<0;5;5M", true}, {csi + "<0;5;5m", false}},
        {{csi + "<2;5;5M", true}, {csi + "<64;5;5M", true}, {csi + "<2;5;5m", false}},
        {{csi + "<1;5;5M", true}, {csi + "<33;6;5M", true}, {csi + "<1;6;5m", false}},
        {{csi + "<65;5;5M", false}, {csi + "<35;5;5M", false}},
        {{old(0), true}, {old(64), true}, {old(3), false}},
        {{csi + "<16;5;5M", true}, {"x", true}, {csi + "<16;5;5m", false}},
    };
    for (size_t n = 0; n < scripts.size(); ++n) {
        KeyDecoder d;
        std::string out;
        for (const Step& st : scripts[n]) {
            Feed(d, st.in, 1000, out);
            EXPECT_EQ(d.buttonDown, st.down) << "script " << n << " after " << st.in.substr(1);
        }
    }
}

// The second of two left presses on one cell within the double-click time is a double
// click; a third starts afresh, and a press elsewhere or later is a single click.
TEST(KeyDecoder, DoubleClicks) {
    struct Press {
        int64_t t;
        int col, row;
        MouseKind want;
    };
    // A gap of exactly kDoubleClickMs still pairs. The press 50 ms after a double is single
    // because the pair is used up. The press at 1700 + kDoubleClickMs is 100 ms too late for the
    // one at 1600, but starts a new pair, which the last press completes.
    const Press presses[] = {
        {1000, 5, 5, MouseKind::Left},
        {1000 + kDoubleClickMs, 5, 5, MouseKind::Double},
        {1000 + kDoubleClickMs + 50, 5, 5, MouseKind::Left},  // a third press
        {1600, 5, 6, MouseKind::Left},                        // another cell
        {1700 + kDoubleClickMs, 5, 6, MouseKind::Left},       // too late
        {1800 + kDoubleClickMs, 5, 6, MouseKind::Double},
    };
    // One decoder serves all the presses, since the previous click is remembered in it. The mouse
    // list is emptied and out renewed together before each press, so that every check sees a
    // single event.
    KeyDecoder d;
    for (const Press& p : presses) {
        std::string out;
        d.mouse.clear();
        // Each press comes with its release, as terminals send them.
        Feed(d,
             "\x1b[<0;" + std::to_string(p.col) + ";" + std::to_string(p.row) + "M\x1b[<0;" +
                 std::to_string(p.col) + ";" + std::to_string(p.row) + "m",
             p.t, out);
        ASSERT_EQ(d.mouse.size(), 1u) << p.t;
        EXPECT_EQ(d.mouse[0].second.kind, p.want) << p.t;
    }
    // A right press in between breaks the pair.
    KeyDecoder e;
    std::string out;
    // The two left presses are 100 ms apart on one cell, a gap that made a double click in the
    // list above, so it is the right press that keeps them apart.
    Feed(e, "\x1b[<0;1;1M", 100, out);
    Feed(e, "\x1b[<2;1;1M", 150, out);
    Feed(e, "\x1b[<0;1;1M", 200, out);
    ASSERT_EQ(e.mouse.size(), 3u);
    EXPECT_EQ(e.mouse[2].second.kind, MouseKind::Left);
}

TEST(KeyDecoder, AltCodesOfCharacters) {
    const std::pair<uint8_t, uint8_t> cases[] = {
        {'x', 45},  {'X', 45},  {'e', 18},  {'T', 20}, {'u', 22}, {'d', 32}, {'p', 25}, {'1', 120},
        {'0', 129}, {'-', 130}, {'=', 131}, {'\r', 0}, {' ', 0},  {'[', 0},  {0x1B, 0}, {0x82, 0},
    };
    // A code of 0 means that the character has no Alt key code.
    for (auto [ch, code] : cases) {
        EXPECT_EQ(AltCodeOf(ch), code) << int(ch);
        if (code) {
            EXPECT_TRUE(IsAltCode(code)) << int(code);
        }
    }
    // IsAltCode covers Alt with a character only: 104 (Alt+F1) and 152 (Alt+Up) are refused
    // although Alt makes them.
    for (int code : {0, 15, 59, 71, 72, 80, 83, 104, 132, 152, int{kMouseCode}})
        EXPECT_FALSE(IsAltCode(static_cast<uint8_t>(code))) << code;
}

// Every character beyond ASCII is kept as it came, beside the key-stream character that
// stands for it: the code point from UTF-8 (and from the kitty protocol), the byte from a
// single-byte codeset, whatever the PC form (one of code page 437, or the replacement).
TEST(KeyDecoder, CharactersBeyondAsciiAreKeptAsTheyCame) {
    struct TypedCase {
        const char* name;
        std::string in;
        bool kitty, eightBit;
        std::string keys;
        std::vector<std::pair<size_t, char32_t>> typed;
    };
    const TypedCase cases[] = {
        {"utf-8 o circumflex", "a\xc3\xb4", false, false, "a\x93", {{1, 0xF4}}},
        {"utf-8 o slash (no PC glyph)", "\xc3\xb8", false, false, "\xa8", {{0, 0xF8}}},
        {"utf-8 after an extended key",
         "\x1b[A\xc3\x81",
         false,
         false,
         X(72) + "\xa8",
         {{2, 0xC1}}},
        {"kitty text", "\x1b[244u", true, false, "\x93", {{0, 0xF4}}},
        {"latin-1 byte", "\xf4\xf8", false, true, "\x93\xa8", {{0, 0xF4}, {1, 0xF8}}},
        {"a byte of another codeset", "\xd4", false, true, "\xa8", {{0, 0xD4}}},
        {"ascii", "t", false, false, "t", {}},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder d;
        d.kitty = c.kitty;
        d.eightBit = c.eightBit;
        // The table gives the code point of each byte from 0x80 up, indexed from 0. Filled with
        // the byte values themselves, it stands for Latin-1.
        for (int b = 0x80; b < 0x100; ++b) d.high[b - 0x80] = static_cast<char32_t>(b);
        // Even so, typed is expected to hold the byte 0xD4 and not 0x0424: the table serves to
        // find the glyph, while the record keeps what came in.
        d.high[0xD4 - 0x80] = 0x0424;  // as a Cyrillic codeset has it: no PC glyph
        std::string out;
        Feed(d, c.in, 1000, out);
        KeyTimeout(d, 5000, out);
        EXPECT_EQ(out, c.keys);
        // The index is that of the glyph in out. An extended key takes two bytes, so the character
        // after the cursor key is at 2.
        EXPECT_EQ(d.typed, c.typed);
    }
}

// xterm's eight-bit Alt: 0x80 plus an ASCII letter, as a code point or a byte.
TEST(KeyDecoder, EightBitAltLetters) {
    // Taking off 0x80 must leave a letter: 0xC1 gives 0x41, 'A', while 0xC0 gives '@' and 0x81 a
    // control character, so both yield 0. The value 0x1F4 would pass as 't' if it were cut to one
    // byte, so the whole code point has to be tested.
    const std::pair<char32_t, char> cases[] = {
        {0xC1, 'A'}, {0xD4, 'T'}, {0xDA, 'Z'}, {0xE1, 'a'}, {0xF4, 't'}, {0xF8, 'x'}, {0xFA, 'z'},
        {0xC0, 0},   {0xDB, 0},   {0xE0, 0},   {0xFB, 0},   {'t', 0},    {0x1F4, 0},  {0x81, 0},
    };
    for (auto [typed, letter] : cases) EXPECT_EQ(EightBitAltLetter(typed), letter) << int(typed);
}

}  // namespace
}  // namespace zk::platform
