/*
 * Holds the key tables of the command loop and of the viewer, finds rows in them, and turns them
 * into help text. A key read is looked up by character or extended code to get its command; for a
 * click the way is reversed, from a command to the first row that gives it. The help lines come
 * from the same rows, merged with their neighbours as null help texts and the join flag direct.
 * The order of rows therefore decides both which key stands for a command and how the help reads.
 * The tables are constant, so lookups keep no state.
 */
#include "browser/keymap.h"

#include "platform/keycodes.h"

namespace zk {

namespace {

using platform::AltLetter;

// For a key that arrives as a character. A letter must be given in upper case, because BindingIn
// raises the key read before comparing; a row with a lower-case letter would not be found.
constexpr KeyBinding Char(Command c, char ch, const char* name, const char* help,
                          uint8_t flags = 0) {
    return {c, static_cast<uint8_t>(ch), 0, name, help, flags};
}
// For a key that arrives as 0 and an extended code; the zero character is what makes BindingIn
// compare the code.
constexpr KeyBinding Ext(Command c, uint8_t code, const char* name, const char* help,
                         uint8_t flags = 0) {
    return {c, 0, code, name, help, flags};
}
constexpr KeyBinding Alt(Command c, char letter, const char* name, const char* help,
                         uint8_t flags = 0) {
    return Ext(c, AltLetter(letter), name, help, flags);
}
// A row with a shorter text for the help screen.
constexpr KeyBinding Brief(KeyBinding k, const char* brief) {
    // The row is a copy taken by value, so the wrapper can be used inside a table's initializer.
    k.brief = brief;
    return k;
}

// A row with null help must stand directly before the row whose text it shares: Up to End become
// one line, "move the bar". Where a command has several keys, the first is the one
// BindingOfCommand returns, so Alt-X stands for Exit and F1 for Help.
constexpr KeyBinding kCommandKeys[] = {
    Ext(Command::BarUp, platform::kUp, "Up", nullptr),
    Ext(Command::BarDown, platform::kDown, "Down", nullptr),
    Ext(Command::BarPageUp, platform::kPgUp, "PgUp", nullptr),
    Ext(Command::BarPageDown, platform::kPgDn, "PgDn", nullptr),
    Ext(Command::BarHome, platform::kHome, "Home", nullptr),
    Brief(Ext(Command::BarEnd, platform::kEnd, "End", "move the bar"), "move"),
    Char(Command::Tag, 'T', "T", "tag", kJoinNext),
    Char(Command::Untag, 'U', "U", "untag", kJoinNext),
    Brief(Char(Command::ToggleTag, ' ', "Space", "toggle the member under the bar"), "toggle"),
    Brief(Char(Command::Extract, 'E', "E", "extract the member (screen, printer or file)"),
          "extract (screen, printer, file)"),
    Brief(Char(Command::OpenArchive, 'L', "L", "open another archive of the current directory"),
          "open another archive here"),
    Brief(Char(Command::OpenInner, platform::kEnter, "Enter",
               "open the member under the bar when it is an archive\n"
               "(.ARC, .ARK, .PAK, .SPK) inside this one"),
          "open the archive under the bar"),
    Brief(Char(Command::Back, platform::kBackspace, "Backspace",
               "back to the archive that holds this one"),
          "back to the outer archive"),
    Brief(Char(Command::Find, '/', "/",
               "find a member: by a part of its name, or by a\n"
               "pattern of the whole name with * and ?"),
          "find by name, or a * ? pattern"),
    Alt(Command::TagAll, 'T', "Alt-T", "tag all", kJoinNext),
    Alt(Command::UntagAll, 'U', "Alt-U", "untag all"),
    Alt(Command::ExtractTagged, 'E', "Alt-E", "extract the tagged members"),
    Brief(Alt(Command::ChangeDestination, 'D', "Alt-D", "change the destination directory"),
          "change the destination"),
    Alt(Command::PrintCatalog, 'P', "Alt-P", "print the catalog"),
    Alt(Command::Exit, 'X', "Alt-X", nullptr),
    Ext(Command::Exit, platform::kF10, "F10", nullptr, kAnyTime),
    Brief(Char(Command::Exit, platform::kCtrlC, "Ctrl-C", "exit (elsewhere Ctrl-C answers as Esc)",
               kAnyTime),
          "exit"),
    Ext(Command::Help, platform::kF1, "F1", nullptr, kAnyTime),
    Brief(Char(Command::Help, '?', "?", "a help screen of every key", kAnyTime), "this help"),
    Brief(Char(Command::Suspend, platform::kCtrlZ, "Ctrl-Z", "suspend (fg in the shell resumes)"),
          "suspend (fg resumes)"),
    Brief(Char(Command::AltPrefix, platform::kEsc, "Esc",
               "the Alt prefix: the next key acts as Alt with it\n"
               "(Esc then X exits); Esc again cancels it"),
          "Alt prefix: Esc X is Alt-X"),
};

// Kept apart from the command table because the same keys mean other things here: Space is a line
// on, not a tag toggle. The names "n" and "q" are shown in lower case, while the characters
// compared are capitals.
constexpr KeyBinding kViewerKeys[] = {
    Char(Command::ViewLine, ' ', "Space", nullptr),
    Ext(Command::ViewLine, platform::kDown, "Down", "a line on"),
    Char(Command::ViewPage, platform::kEnter, "Enter", nullptr),
    Ext(Command::ViewPage, platform::kPgDn, "PgDn", "a page on"),
    Ext(Command::ViewLineBack, platform::kUp, "Up", "a line back"),
    Ext(Command::ViewPageBack, platform::kPgUp, "PgUp", "a page back"),
    Brief(Ext(Command::ViewFirst, platform::kHome, "Home", "the first page", kJoinNext), "first"),
    Brief(Ext(Command::ViewLast, platform::kEnd, "End", "the last page"), "last page"),
    Brief(Char(Command::ViewFind, '/', "/", "find a text further on (case ignored)"),
          "find a text further on"),
    Char(Command::ViewFindAgain, 'N', "n", "find it again"),
    Char(Command::ViewLeave, platform::kEsc, "Esc", nullptr),
    Char(Command::ViewLeave, 'Q', "q", nullptr),
    Brief(Char(Command::ViewLeave, platform::kCtrlC, "Ctrl-C", "leave the viewer"), "leave"),
    Brief(Ext(Command::ViewHelp, platform::kF1, "F1", "a help screen of these keys"), "these keys"),
};

// Changes a to z only and passes other bytes through, whatever the locale: 'n' (110) becomes 110 -
// 97 + 65 = 78, 'N'.
constexpr uint8_t UpperCase(uint8_t ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; }

}  // namespace

// The span refers to a table with static storage, so it and pointers to its rows stay valid for
// the whole run.
std::span<const KeyBinding> CommandKeys() { return kCommandKeys; }

std::span<const KeyBinding> ViewerKeys() { return kViewerKeys; }

const KeyBinding* BindingIn(std::span<const KeyBinding> table, uint8_t ch, uint8_t code) {
    ch = UpperCase(ch);
    // Extended keys all have character 0, so for them the code must match too; without that test
    // the first such row would answer for every extended key. For a character key the code is
    // ignored.
    for (const KeyBinding& k : table)
        if (k.ch == ch && (ch != 0 || k.code == code)) return &k;
    return nullptr;
}

const KeyBinding* BindingOfKey(uint8_t ch, uint8_t code) {
    return BindingIn(kCommandKeys, ch, code);
}

// Searches the command loop's table alone: a viewer command, or None, gives null, so the caller
// has to check.
const KeyBinding* BindingOfCommand(Command command) {
    for (const KeyBinding& k : kCommandKeys)
        if (k.command == command) return &k;
    return nullptr;
}

std::vector<KeyHelpLine> KeyHelpLines(std::span<const KeyBinding> table, bool brief) {
    std::vector<KeyHelpLine> lines;
    bool open = false;    // the last line takes the next row
    bool shared = false;  // the last row has no text of its own: the next one's is its
    for (const KeyBinding& k : table) {
        // The first row finds open false and so adds a line, which is why back() below has one to
        // refer to.
        if (!open) lines.emplace_back();
        KeyHelpLine& line = lines.back();
        // The separator depends on the row before: after one without a text of its own it is a
        // comma, as in "Alt-X, F10, Ctrl-C"; after a joined row it is a slash, as in "T / U /
        // Space".
        if (open) line.keys += shared ? ", " : " / ";
        line.keys += k.name;
        if (k.help != nullptr) {
            // Rows without a text add nothing here, so the slash appears only between real texts.
            // In brief form Home and End give "first / last page". A shorter text counts only in a
            // row that also has help.
            if (!line.text.empty()) line.text += " / ";
            line.text += brief && k.brief != nullptr ? k.brief : k.help;
        }
        shared = k.help == nullptr;
        // Decides for the next row whether it continues this line. Space has a text and no join
        // flag, so it closes "tag / untag / toggle" and the next row, E, starts a new line.
        open = shared || (k.flags & kJoinNext) != 0;
    }
    return lines;
}

}  // namespace zk
