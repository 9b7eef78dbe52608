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
        {0, AltLetter('T'), Command::TagAll},
        {0, AltLetter('U'), Command::UntagAll},
        {0, AltLetter('E'), Command::ExtractTagged},
        {0, AltLetter('D'), Command::ChangeDestination},
        {0, AltLetter('P'), Command::PrintCatalog},
        {0, AltLetter('X'), Command::Exit},
        {platform::kCtrlC, 0, Command::Exit},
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
        {0, 0, Command::None},
        {'T' + 0x80, 0, Command::None},
    };
    for (const Case& c : cases) {
        const KeyBinding* key = BindingOfKey(c.ch, c.code);
        EXPECT_EQ(key == nullptr ? Command::None : key->command, c.command)
            << int(c.ch) << "/" << int(c.code);
    }
}

// A command run for a click is given by its first key; only Ctrl-C acts while the Esc prefix
// waits.
TEST(Keymap, CommandsAreRunByTheirFirstKey) {
    const KeyBinding* exit = BindingOfCommand(Command::Exit);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->ch, 0);
    EXPECT_EQ(exit->code, AltLetter('X'));
    EXPECT_EQ(BindingOfCommand(Command::None), nullptr);
    for (const KeyBinding& k : CommandKeys()) {
        EXPECT_EQ(BindingOfKey(k.ch, k.code), &k) << k.name;  // no key is bound twice
        EXPECT_EQ((k.flags & kAnyTime) != 0, k.ch == platform::kCtrlC) << k.name;
    }
}

TEST(Keymap, HelpListsTheKeysGrouped) {
    const KeyHelpLine expected[] = {
        {"Up, Down, PgUp, PgDn, Home, End", "move the bar"},
        {"T / U / Space", "tag / untag / toggle the member under the bar"},
        {"E", "extract the member (screen, printer or file)"},
        {"L", "open another archive of the current directory"},
        {"Alt-T / Alt-U", "tag all / untag all"},
        {"Alt-E", "extract the tagged members"},
        {"Alt-D", "change the destination directory"},
        {"Alt-P", "print the catalog"},
        {"Alt-X, Ctrl-C", "exit (elsewhere Ctrl-C answers as Esc)"},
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
