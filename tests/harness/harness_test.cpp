// The harness checked against harness_probe, whose screen and key echo are known.
#include "harness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

using ::testing::ElementsAre;
using zk::harness::Options;
using zk::harness::Term;

namespace {

// The base settings for the tests that run the probe. COLORTERM is removed so that row 4 reads
// "COLORTERM=-" whatever environment the tests themselves run in.
Options Probe(bool kitty = false) {
    Options o;
    o.argv = {PROBE};
    o.kitty = kitty;
    o.unset = {"COLORTERM"};
    o.cwd = "/tmp";
    return o;
}

// Input bytes as the probe shows them.
std::string Shown(const std::string& bytes) {
    std::string s;
    char h[8];
    // The unsigned type matters: where char is signed, a byte such as 0xc3 would be negative and
    // be taken for a control character.
    for (unsigned char b : bytes) {
        if (b < 0x20 || b == 0x7f) {
            // Flipping bit 0x40 gives caret notation: 0x1b becomes "^[" and 0x7f becomes "^?". A
            // literal ^ or backslash is written in hex below, so the shown text stays unambiguous.
            snprintf(h, sizeof h, "^%c", b ^ 0x40);
        } else if (b >= 0x80 || b == '^' || b == '\\') {
            snprintf(h, sizeof h, "\\x%02x", b);
        } else {
            snprintf(h, sizeof h, "%c", b);
        }
        s += h;
    }
    return s;
}

// Sends one key and waits until the probe echoes exactly its bytes as burst n.
void ExpectKey(Term& t, int n, const std::string& name, const std::string& bytes) {
    // Checks the encoder first, so a wrong table entry is told apart from bytes lost or changed on
    // the way to the probe.
    EXPECT_EQ(Shown(t.EncodeKey(name)), Shown(bytes)) << name;
    t.SendKey(name);
    std::string want = "keys " + std::to_string(n) + ": " + Shown(bytes);
    // A prefix match with a space after the bytes: the blank cell that follows proves nothing
    // extra arrived. The number n must go up by one per burst, or a stale echo of the previous key
    // could match.
    EXPECT_TRUE(t.WaitFor([&] { return t.RowText(10).rfind(want + " ", 0) == 0; }))
        << name << "\nwanted: " << want << "\n"
        << t.Dump();
}

TEST(Harness, ReadsCellsColoursAndCursor) {
    Term t(Probe());
    ASSERT_TRUE(t.WaitForText(10, "keys 0:")) << t.Dump();
    EXPECT_EQ(t.RowText(1).substr(0, 9), "kitty:no ") << t.Dump();
    EXPECT_THAT(t.KittyLog(), ElementsAre("?u"));

    struct Case {
        int r, c;
        char32_t ch;
        int fg, bg;
        bool blink, bold, rev, ul;
        int attr;
    };
    // Attr packs fg | bg << 4 | blink << 7, so the first row is 0x04 + 0x10 + 0x80 = 0x94. A
    // bright background sets the same top bit: light blue 9 gives 0x97 with blink false, which is
    // why Blink is compared separately. The X row shows that bold does not brighten the colour and
    // that reverse does not swap fg and bg.
    const Case cases[] = {
        {2, 1, U'R', 4, 1, true, false, false, false, 0x94},    // SGR 31;44;5
        {2, 5, U'Y', 14, 0, false, false, false, false, 0x0E},  // SGR 93
        {2, 7, U'B', 6, 0, false, false, false, false, 0x06},   // 38;2 brown
        {2, 9, U'L', 7, 9, false, false, false, false, 0x97},   // 48;2 light blue
        {2, 11, U'X', 7, 0, false, true, true, true, 0x07},     // SGR 1;4;7
        {3, 1, U'\u2554', 7, 0, false, false, false, false, 0x07},
        {20, 40, U' ', 7, 0, false, false, false, false, 0x07},  // never written
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << k.r << "," << k.c);
        EXPECT_EQ(t.CellChar(k.r, k.c), k.ch);
        EXPECT_EQ(t.Fg(k.r, k.c), k.fg);
        EXPECT_EQ(t.Bg(k.r, k.c), k.bg);
        EXPECT_EQ(t.Blink(k.r, k.c), k.blink);
        EXPECT_EQ(t.Bold(k.r, k.c), k.bold);
        EXPECT_EQ(t.Reverse(k.r, k.c), k.rev);
        EXPECT_EQ(t.Underline(k.r, k.c), k.ul);
        EXPECT_EQ(t.Attr(k.r, k.c), k.attr);
    }
    EXPECT_EQ(t.FgRgb(2, 1), 0xAA0000u);  // indexed colours go through the CGA palette
    EXPECT_EQ(t.FgRgb(2, 7), 0xAA5500u);
    EXPECT_EQ(t.FgRgb(20, 40), 0xAAAAAAu);
    EXPECT_EQ(t.RowText(3).substr(0, 13), "\u2554\u2550\u2550\u2557 ");
    EXPECT_EQ(t.RowText(3).size(), 12u + 76u);  // 4 three-byte glyphs, 76 spaces
    EXPECT_EQ(t.TextAt(2, 1, 5), "RED Y");
    EXPECT_TRUE(t.ScreenContains("size 25x80"));
    EXPECT_EQ(t.CursorRow(), 8);
    EXPECT_EQ(t.CursorCol(), 7);
    EXPECT_FALSE(t.CursorVisible());
    // A wait that must fail runs to its deadline, hence the short 150 ms in place of the default 5
    // s.
    EXPECT_FALSE(t.WaitForScreenContains("never shown", 150));
}

TEST(Harness, EnvironmentAndDirectory) {
    Term plain(Probe());
    ASSERT_TRUE(plain.WaitForText(10, "keys 0:")) << plain.Dump();
    EXPECT_EQ(plain.TextAt(4, 1, 31), "TERM=xterm-256color COLORTERM=-");
    EXPECT_EQ(plain.TextAt(5, 1, 9), "cwd=/tmp ");

    Options o = Probe();
    // COLORTERM is now in both unset and env; the value in env has to win.
    o.env = {{"COLORTERM", "truecolor"}, {"TERM", "xterm"}};
    Term set(o);
    ASSERT_TRUE(set.WaitForText(10, "keys 0:")) << set.Dump();
    EXPECT_EQ(set.TextAt(4, 1, 31), "TERM=xterm COLORTERM=truecolor ");
}

TEST(Harness, LegacyKeysArriveByteExact) {
    Term t(Probe());
    ASSERT_TRUE(t.WaitForText(10, "keys 0:")) << t.Dump();
    const std::pair<const char*, const char*> keys[] = {
        {"Up", "\x1b[A"},       {"Home", "\x1b[H"},      {"End", "\x1b[F"},
        {"PgUp", "\x1b[5~"},    {"PgDn", "\x1b[6~"},     {"Enter", "\r"},
        {"Esc", "\x1b"},        {"Backspace", "\x7f"},   {"KP5", "\x1b[E"},
        {"Alt-T", "\x1bt"},     {"F1", "\x1bOP"},        {"F5", "\x1b[15~"},
        {"Ctrl-A", "\x01"},     {"Shift-Tab", "\x1b[Z"}, {"Alt-Up", "\x1b[1;3A"},
        {"\u00e9", "\xc3\xa9"}, {"Space", " "},
    };
    int n = 0;
    for (auto [name, bytes] : keys) ExpectKey(t, ++n, name, bytes);
    // Silence is proved by the next key: had Alt sent anything, "x" would not arrive alone as
    // burst 18, right after the 17 keys of the table.
    t.AltPress();  // a legacy terminal sends nothing for Alt alone
    t.AltRelease();
    ExpectKey(t, ++n, "x", "x");
    EXPECT_THROW(t.EncodeKey("NoSuchKey"), std::invalid_argument);
}

// Mouse reports reach the program only once it asks for them, in the SGR form it asked for.
TEST(Harness, MouseReportsInSgrForm) {
    {
        Term t(Probe());
        ASSERT_TRUE(t.WaitForText(10, "keys 0:")) << t.Dump();
        EXPECT_EQ(t.MouseMode(), 0);
        // With reporting off these must send nothing, so the "x" typed after them has to be the
        // very first burst.
        t.Click(5, 12);
        t.Wheel(5, 12, true);
        t.SendKey("x");
        ASSERT_TRUE(t.WaitForText(10, "keys 1: x ")) << t.Dump();
    }
    Options o = Probe();
    o.env["PROBE_MOUSE"] = "1";
    Term t(o);
    ASSERT_TRUE(t.WaitForText(10, "keys 0:")) << t.Dump();
    EXPECT_EQ(t.MouseMode(), 1);
    // SGR reports put the column before the row, so Click(5, 12) gives "12;5". A final M is a
    // press and m a release; button 3 is sent as code 2. Wheel codes are 64 up and 65 down, one
    // press per notch with no release.
    const std::pair<std::function<void()>, std::string> reports[] = {
        {[&] { t.Click(5, 12); }, "\x1b[<0;12;5M\x1b[<0;12;5m"},
        {[&] { t.Click(25, 80, 3); }, "\x1b[<2;80;25M\x1b[<2;80;25m"},
        {[&] { t.Wheel(2, 3, true, 2); }, "\x1b[<65;3;2M\x1b[<65;3;2M"},
        {[&] { t.Wheel(2, 3, false); }, "\x1b[<64;3;2M"},
    };
    int n = 0;
    for (const auto& [send, bytes] : reports) {
        send();
        std::string want = "keys " + std::to_string(++n) + ": " + Shown(bytes) + " ";
        EXPECT_TRUE(t.WaitFor([&] { return t.RowText(10).rfind(want, 0) == 0; }))
            << "wanted: " << want << "\n"
            << t.Dump();
    }
}

TEST(Harness, KittyQueryAnsweredAndKeysEncoded) {
    Term t(Probe(true));
    ASSERT_TRUE(t.WaitForText(10, "keys 0:")) << t.Dump();
    EXPECT_EQ(t.TextAt(1, 1, 17), "kitty:yes flags:2") << t.Dump();
    // The trailing space pins the number to exactly 27, where the check above would accept any
    // value starting with 2.
    EXPECT_EQ(t.TextAt(1, 1, 19), "kitty:yes flags:27 ");
    EXPECT_THAT(t.KittyLog(), ElementsAre("?u", ">27u", "?u"));
    EXPECT_EQ(t.KittyFlags(), 27);

    // Flags 27 = 1 + 2 + 8 + 16 ask for event types, escape codes for all keys and the typed text,
    // so each key yields a press and a release (":3"). The modifier field is 1 plus the modifier
    // bits: Shift gives 2, Alt gives 3. For "A", Shift goes down first (57441), then key 97 with
    // text 65, then both are released in reverse order.
    const std::pair<const char*, const char*> keys[] = {
        {"a", "\x1b[97;;97u\x1b[97;1:3u"},
        {"A", "\x1b[57441u\x1b[97;2;65u\x1b[97;2:3u\x1b[57441;2:3u"},
        {"Enter", "\x1b[13u\x1b[13;1:3u"},
        {"Esc", "\x1b[27u\x1b[27;1:3u"},
        {"Alt-x", "\x1b[57443u\x1b[120;3u\x1b[120;3:3u\x1b[57443;3:3u"},
        {"Up", "\x1b[A\x1b[1;1:3A"},
        {"Alt-Up", "\x1b[57443u\x1b[1;3A\x1b[1;3:3A\x1b[57443;3:3u"},
        {"PgDn", "\x1b[6~\x1b[6;1:3~"},
        {"F1", "\x1b[P\x1b[1;1:3P"},
        {"KP-", "\x1b[57412u\x1b[57412;1:3u"},
    };
    int n = 0;
    for (auto [name, bytes] : keys) ExpectKey(t, ++n, name, bytes);

    t.AltPress();
    ASSERT_TRUE(t.WaitForText(10, "keys " + std::to_string(++n) + ": ^[[57443u ")) << t.Dump();
    t.AltRelease();
    ASSERT_TRUE(t.WaitForText(10, "keys " + std::to_string(++n) + ": ^[[57443;3:3u ")) << t.Dump();

    t.SendText("q");
    EXPECT_EQ(t.WaitExit(), 3);
    // The closing "<u" pops the flags pushed by ">27u", which brings KittyFlags back to 0. The
    // probe's last output must therefore have been parsed by the time WaitExit returns.
    EXPECT_THAT(t.KittyLog(), ElementsAre("?u", ">27u", "?u", "<u"));
    EXPECT_EQ(t.KittyFlags(), 0);
    EXPECT_TRUE(t.CursorVisible());
}

TEST(Harness, IdleOutputCpuAndExit) {
    Term t(Probe());
    ASSERT_TRUE(t.WaitForText(10, "keys 0:")) << t.Dump();
    EXPECT_NE(t.Output().find("\x1b[?25l"), std::string::npos);
    // Drops the start-up drawing, so the size checked below counts only bytes written while idle.
    t.ClearOutput();
    t.PumpFor(300);
    EXPECT_EQ(t.Output().size(), 0u);
    double idle = t.CpuSeconds();
    EXPECT_GE(idle, 0.0);
    t.SendKey("s");
    ASSERT_TRUE(t.WaitForText(11, "spun")) << t.Dump();
    // Compares the difference, as start-up has already used some CPU time; 0.2 leaves a margin
    // below the 0.3 s burnt. It has to be read before "q", since the value is -1 once the child is
    // gone.
    EXPECT_GE(t.CpuSeconds() - idle, 0.2);  // the probe burns 0.3 s
    EXPECT_NE(t.Output().find("spun"), std::string::npos);
    t.SendKey("q");
    EXPECT_EQ(t.WaitExit(), 3);
    EXPECT_TRUE(t.OutputEnded());
    EXPECT_EQ(t.CpuSeconds(), -1.0);

    Options bad;
    bad.argv = {"/nonexistent/program"};
    // A program that cannot be started does not make the constructor throw: it shows up as exit
    // code 127, with the message still readable on the screen after the exit.
    Term missing(bad);
    EXPECT_EQ(missing.WaitExit(), 127);
    EXPECT_TRUE(missing.ScreenContains("exec /nonexistent/program")) << missing.Dump();
}

TEST(Harness, ResizeReachesProgramAndScreen) {
    Term t(Probe());
    ASSERT_TRUE(t.WaitForText(10, "keys 0:")) << t.Dump();
    t.Resize(30, 100);
    EXPECT_TRUE(t.WaitForText(6, "size 30x100")) << t.Dump();
    EXPECT_EQ(t.Rows(), 30);
    // RowText returns UTF-8, so its size equals the column count only because this row holds
    // nothing but one-byte characters.
    EXPECT_EQ(t.RowText(30).size(), 100u);
}

TEST(Harness, DestructorEndsTheProgram) {
    pid_t pid;
    {
        Term t(Probe());
        ASSERT_TRUE(t.WaitForText(10, "keys 0:")) << t.Dump();
        // Copied out because the Term is destroyed at the end of this block.
        pid = t.Pid();
    }
    errno = 0;
    // Signal 0 delivers nothing and only tests whether the process exists. A zombie would still be
    // found, so ESRCH shows that the destructor also reaped the child.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(Harness, NearestCgaColour) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(zk::harness::NearestPc(zk::harness::kCga[i]), i);
    EXPECT_EQ(zk::harness::NearestPc(0xA05000), 6);
    EXPECT_EQ(zk::harness::NearestPc(0xF0F060), 14);
    // 0xE0 is 31 away from white's 0xFF but 54 from light grey's 0xAA in each channel, so white
    // wins.
    EXPECT_EQ(zk::harness::NearestPc(0xE0E0E0), 15);
}

}  // namespace
