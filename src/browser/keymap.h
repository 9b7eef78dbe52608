// The command loop's keys: one table of key, command and help text. The loop runs the command
// of the key read, the help panels name commands and a click on one gives its key, and the
// help texts (--help, the help screen) are made from the same rows.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zk {

// What a key of the command loop does. The loop maps each to its procedure.
enum class Command : uint8_t {
    None,
    BarUp,
    BarDown,
    BarPageUp,
    BarPageDown,
    BarHome,
    BarEnd,
    Tag,
    Untag,
    ToggleTag,
    Extract,
    OpenArchive,
    TagAll,
    UntagAll,
    ExtractTagged,
    ChangeDestination,
    PrintCatalog,
    Exit,
    Help,       // the help screen of every key
    Suspend,    // Ctrl-Z: stops the program as SIGTSTP does (taken wherever keys are read)
    AltPrefix,  // Esc: the ALT panel shows and the next key acts as its Alt form
    Find,       // "/": the bar to the next line whose name matches a text
    OpenInner,  // Enter: open the member under the bar when it is an archive itself
    Back,       // Backspace: back to the archive that holds the one shown
    // The viewer's keys (ViewerKeys).
    ViewLine,
    ViewPage,
    ViewLineBack,
    ViewPageBack,
    ViewFirst,
    ViewLast,
    ViewFind,
    ViewFindAgain,
    ViewLeave,
    ViewHelp,
};

// A row's flags.
enum : uint8_t {
    kJoinNext = 1,  // the help names this key and its text on one line with the next row's
    kAnyTime = 2,   // acts even while the Esc prefix waits (and ends the prefix)
};

struct KeyBinding {
    Command command;
    uint8_t ch;        // the key's character (a letter in upper case stands for both cases),
    uint8_t code;      // or 0 and the extended code
    const char* name;  // the key as the help names it: "PgUp", "Alt-T", "Space"
    // What it does; null when it shares the text of the next row, which then names it on
    // its line ("Up, Down ... move the bar"). A '\n' continues the text on another line.
    const char* help;
    uint8_t flags;
    // A shorter text for the help screen, which has room for every key only so; null: help.
    const char* brief = nullptr;
};

// The command loop's table, in the order the help lists the keys.
std::span<const KeyBinding> CommandKeys();

// The viewer's table, in the order its help lists the keys (the wheel apart: down is Space,
// up is Up).
std::span<const KeyBinding> ViewerKeys();

// The row of the key (ch, or 0 and code) in a table, null when the key has no command there.
const KeyBinding* BindingIn(std::span<const KeyBinding> table, uint8_t ch, uint8_t code);
// The same in the command loop's table.
const KeyBinding* BindingOfKey(uint8_t ch, uint8_t code);
// The first row of a command: the key it is given by when it is run for a click.
const KeyBinding* BindingOfCommand(Command command);

// One line of a key list: the keys it names ("T / U / Space", "Alt-X, Ctrl-C") and what
// they do, its lines separated by '\n'. Rows whose texts are joined ("tag / untag") are
// named with " / ", rows that share the last one's text with ", ".
struct KeyHelpLine {
    std::string keys;
    std::string text;
};
// With `brief`, a row's shorter text stands for its text where it has one (the help screen).
std::vector<KeyHelpLine> KeyHelpLines(std::span<const KeyBinding> table, bool brief = false);

}  // namespace zk
