// The command loop's key table: which key runs what, and the key list the help makes of it.
#include <gtest/gtest.h>

#include <string>

#include "browser/keymap.h"
#include "platform/keycodes.h"

namespace zk::test {
namespace {

using platform::AltLetter;

TEST(Keymap, KeysFindTheirCommands) {
    struct Case {
        uint8_t ch, code;
        Command command;
    };
    const Case cases[] = {
        {'T', 0, Command::Tag},
        {'t', 0, Command::Tag},  // a letter in either case
        {'u', 0, Command::Untag},
        {' ', 0, Command::ToggleTag},
        {'e', 0, Command::Extract},
        {'L', 0, Command::OpenArchive},
        {platform::kEnter, 0, Command::OpenInner},
        {platform::kBackspace, 0, Command::Back},
        {'/', 0, Command::Find},
        {0, AltLetter('T'), Command::TagAll},
        {0, AltLetter('U'), Command::UntagAll},
        {0, AltLetter('E'), Command::ExtractTagged},
        {0, AltLetter('D'), Command::ChangeDestination},
        {0, AltLetter('P'), Command::PrintCatalog},
        {0, AltLetter('X'), Command::Exit},
        {platform::kCtrlC, 0, Command::Exit},
        {0, platform::kF10, Command::Exit},
        {0, platform::kF1, Command::Help},
        {'?', 0, Command::Help},
        {platform::kCtrlZ, 0, Command::Suspend},
        {platform::kEsc, 0, Command::AltPrefix},
        {0, platform::kUp, Command::BarUp},
        {0, platform::kDown, Command::BarDown},
        {0, platform::kPgUp, Command::BarPageUp},
        {0, platform::kPgDn, Command::BarPageDown},
        {0, platform::kHome, Command::BarHome},
        {0, platform::kEnd, Command::BarEnd},
        // No command: the letter's extended code is not the letter, nor its Alt form.
        {'X', 0, Command::None},
        {0, 'T', Command::None},
        {0, AltLetter('L'), Command::None},
        {0, platform::kLeft, Command::None},
        {0, '?', Command::None},  // F5's code
        {0, platform::kF2, Command::None},
        {0, 0, Command::None},
        {'T' + 0x80, 0, Command::None},
    };
    for (const Case& c : cases) {
        const KeyBinding* key = BindingOfKey(c.ch, c.code);
        EXPECT_EQ(key == nullptr ? Command::None : key->command, c.command)
            << int(c.ch) << "/" << int(c.code);
    }
}

// A command run for a click is given by its first key; only the ways out and the help (Ctrl-C,
// F10, F1, ?) act while the Esc prefix waits.
TEST(Keymap, CommandsAreRunByTheirFirstKey) {
    const KeyBinding* exit = BindingOfCommand(Command::Exit);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->ch, 0);
    EXPECT_EQ(exit->code, AltLetter('X'));
    EXPECT_EQ(BindingOfCommand(Command::None), nullptr);
    for (const KeyBinding& k : CommandKeys()) {
        EXPECT_EQ(BindingOfKey(k.ch, k.code), &k) << k.name;  // no key is bound twice
        const bool anyTime = k.ch == platform::kCtrlC || k.ch == '?' ||
                             (k.ch == 0 && (k.code == platform::kF10 || k.code == platform::kF1));
        EXPECT_EQ((k.flags & kAnyTime) != 0, anyTime) << k.name;
    }
}

TEST(Keymap, HelpListsTheKeysGrouped) {
    const KeyHelpLine expected[] = {
        {"Up, Down, PgUp, PgDn, Home, End", "move the bar"},
        {"T / U / Space", "tag / untag / toggle the member under the bar"},
        {"E", "extract the member (screen, printer or file)"},
        {"L", "open another archive of the current directory"},
        {"Enter",
         "open the member under the bar when it is an archive\n"
         "(.ARC, .ARK, .PAK, .SPK) inside this one"},
        {"Backspace", "back to the archive that holds this one"},
        {"/",
         "find a member: by a part of its name, or by a\n"
         "pattern of the whole name with * and ?"},
        {"Alt-T / Alt-U", "tag all / untag all"},
        {"Alt-E", "extract the tagged members"},
        {"Alt-D", "change the destination directory"},
        {"Alt-P", "print the catalog"},
        {"Alt-X, F10, Ctrl-C", "exit (elsewhere Ctrl-C answers as Esc)"},
        {"F1, ?", "a help screen of every key"},
        {"Ctrl-Z", "suspend (fg in the shell resumes)"},
        {"Esc",
         "the Alt prefix: the next key acts as Alt with it\n"
         "(Esc then X exits); Esc again cancels it"},
    };
    const std::vector<KeyHelpLine> lines = KeyHelpLines(CommandKeys());
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].keys, expected[i].keys) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
    }
}

// The viewer's keys, each with a command of the viewer only, and its help list.
TEST(Keymap, ViewerKeysFindTheirCommands) {
    struct Case {
        uint8_t ch, code;
        Command command;
    };
    const Case cases[] = {
        {' ', 0, Command::ViewLine},
        {0, platform::kDown, Command::ViewLine},
        {platform::kEnter, 0, Command::ViewPage},
        {0, platform::kPgDn, Command::ViewPage},
        {0, platform::kUp, Command::ViewLineBack},
        {0, platform::kPgUp, Command::ViewPageBack},
        {0, platform::kHome, Command::ViewFirst},
        {0, platform::kEnd, Command::ViewLast},
        {'/', 0, Command::ViewFind},
        {'n', 0, Command::ViewFindAgain},
        {platform::kEsc, 0, Command::ViewLeave},
        {'q', 0, Command::ViewLeave},
        {'Q', 0, Command::ViewLeave},
        {platform::kCtrlC, 0, Command::ViewLeave},
        {0, platform::kF1, Command::ViewHelp},
        // Not the viewer's: the command loop's keys, and extended codes of letters.
        {'T', 0, Command::None},
        {'E', 0, Command::None},
        {0, 'N', Command::None},  // gray plus
        {0, platform::kLeft, Command::None},
    };
    for (const Case& c : cases) {
        const KeyBinding* key = BindingIn(ViewerKeys(), c.ch, c.code);
        EXPECT_EQ(key == nullptr ? Command::None : key->command, c.command)
            << int(c.ch) << "/" << int(c.code);
    }
    for (const KeyBinding& k : ViewerKeys()) EXPECT_EQ(BindingIn(ViewerKeys(), k.ch, k.code), &k);
    const std::vector<KeyHelpLine> lines = KeyHelpLines(ViewerKeys());
    const KeyHelpLine expected[] = {
        {"Space, Down", "a line on"},
        {"Enter, PgDn", "a page on"},
        {"Up", "a line back"},
        {"PgUp", "a page back"},
        {"Home / End", "the first page / the last page"},
        {"/", "find a text further on (case ignored)"},
        {"n", "find it again"},
        {"Esc, q, Ctrl-C", "leave the viewer"},
        {"F1", "a help screen of these keys"},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].keys, expected[i].keys) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
    }
}

// The grouping rules on a table of their own: a text shared from the last row of a run, and
// texts joined; a run ends at a row with a text and no kJoinNext.
TEST(Keymap, HelpLinesJoinSharedAndSeparateTexts) {
    const KeyBinding table[] = {
        {Command::Tag, 'A', 0, "A", nullptr, 0},
        {Command::Tag, 'B', 0, "B", "both", 0},
        {Command::Untag, 'C', 0, "C", "one", kJoinNext},
        {Command::Untag, 'D', 0, "D", nullptr, 0},
        {Command::Untag, 'E', 0, "E", "other", 0},
        {Command::Exit, 'F', 0, "F", "alone", kAnyTime},
    };
    const std::vector<KeyHelpLine> lines = KeyHelpLines(table);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].keys, "A, B");
    EXPECT_EQ(lines[0].text, "both");
    EXPECT_EQ(lines[1].keys, "C / D, E");
    EXPECT_EQ(lines[1].text, "one / other");
    EXPECT_EQ(lines[2].keys, "F");
    EXPECT_EQ(lines[2].text, "alone");
}

}  // namespace
}  // namespace zk::test
