// The command help panels. Each panel is a fixed table of texts; their trailing blanks make
// each panel cover every non-blank cell of the other, so switching leaves nothing behind.
#include "browser/help_panels.h"

#include <string_view>

#include "browser/keymap.h"
#include "core/state.h"
#include "screen/screen.h"

namespace zk {

namespace {

enum class Role { Key, Text };  // key names in LabelColor, the rest in NormalColor

// Positions are screen cells counted from 1, the same ones PutString takes. A key name and its
// description are separate rows because their colours differ; where both stand for one command,
// both rows carry it, so a click on either gives the same answer.
struct HelpText {
    int row;
    int col;
    Role role;
    const char* text;
    Command command;  // what a click on the text runs (None: nothing)
};

// The blanks at the end of a text are part of the layout: "Commands:    " is 13 characters and
// fills columns 2 to 14, just the cells that "ALT" and " Commands:" take in the other panel. When
// a text changes its length, check both panels cell by cell.
constexpr HelpText kCommandPanel[] = {
    {22, 2, Role::Key, "Commands:    ", Command::None},
    {24, 3, Role::Key, "\x18", Command::BarUp},
    {24, 5, Role::Key, "\x19", Command::BarDown},
    {24, 4, Role::Text, ",", Command::None},
    {24, 6, Role::Text, " - Bar Up/Down  ", Command::None},
    {23, 3, Role::Key, "PgUp", Command::BarPageUp},
    {23, 8, Role::Key, "PgDn", Command::BarPageDown},
    {23, 13, Role::Key, "Home", Command::BarHome},
    {23, 18, Role::Key, "End", Command::BarEnd},
    {23, 7, Role::Text, ",", Command::None},
    {23, 12, Role::Text, ",", Command::None},
    {23, 17, Role::Text, ",", Command::None},
    {23, 21, Role::Text, ",", Command::None},
    {23, 25, Role::Text, " - Tag File     ", Command::Tag},
    {23, 24, Role::Key, "T", Command::Tag},
    {24, 25, Role::Text, " - Untag File   ", Command::Untag},
    {24, 24, Role::Key, "U", Command::Untag},
    {23, 41, Role::Key, "Space", Command::ToggleTag},
    {23, 46, Role::Text, " - Toggle tag   ", Command::ToggleTag},
    {24, 41, Role::Key, "L", Command::OpenArchive},
    {24, 42, Role::Text, " - Re-Log drive  ", Command::OpenArchive},
    {24, 60, Role::Key, "ALT", Command::AltPrefix},
    {24, 63, Role::Text, " - More Commands", Command::AltPrefix},
    {23, 62, Role::Key, "E", Command::Extract},
    {23, 63, Role::Text, " - Extract file ", Command::Extract},
};

constexpr HelpText kAltPanel[] = {
    {22, 2, Role::Key, "ALT", Command::AltPrefix},
    {22, 5, Role::Text, " Commands:", Command::AltPrefix},
    {23, 3, Role::Key, "T", Command::TagAll},
    {23, 4, Role::Text, " - Tag All Files     ", Command::TagAll},
    {24, 3, Role::Key, "U", Command::UntagAll},
    {24, 4, Role::Text, " - Untag All Files   ", Command::UntagAll},
    {23, 25, Role::Key, "D", Command::ChangeDestination},
    {23, 26, Role::Text, " - Change Dest Path   ", Command::ChangeDestination},
    {24, 25, Role::Key, "E", Command::ExtractTagged},
    {24, 26, Role::Text, " - Extract Files      ", Command::ExtractTagged},
    {23, 48, Role::Key, "P", Command::PrintCatalog},
    {23, 49, Role::Text, " - Print Arc titles to printer", Command::PrintCatalog},
    {24, 48, Role::Key, "X", Command::Exit},
    {24, 49, Role::Text, " - Exit to DOS (Quit)         ", Command::Exit},
};

// Writes only the cells its texts cover and clears nothing first, so a cell missed by this panel
// keeps what the other one left there. N is deduced because the two tables differ in length.
template <size_t N>
void DrawPanel(const HelpText (&panel)[N]) {
    for (const HelpText& t : panel)
        PutString(t.row, t.col, t.role == Role::Key ? Config.LabelColor : Config.NormalColor,
                  t.text);
}

// The command of the text that covers the cell, its trailing blanks not counted.
template <size_t N>
Command FindCommand(const HelpText (&panel)[N], int row, int col) {
    // Texts within one panel do not overlap, so at most one row can cover the cell and the order
    // of rows does not matter here.
    for (const HelpText& t : panel) {
        std::string_view text = t.text;
        // " - Tag File     " at column 25 has its last non-blank at index 10, so its length is 11
        // and columns 25 to 35 answer, while 36 to 40 do not. The leading blank does count. A text
        // of blanks alone gets length 0 and matches nothing.
        size_t end = text.find_last_not_of(' ');
        int len = end == std::string_view::npos ? 0 : static_cast<int>(end) + 1;
        if (row == t.row && col >= t.col && col < t.col + len) return t.command;
    }
    return Command::None;
}

}  // namespace

// The caller must say which panel is on the screen, since the same cell can name different
// commands: row 23, column 3 is BarPageUp in one and TagAll in the other.
Command HelpCommandAt(int row, int col, bool altPanel) {
    return altPanel ? FindCommand(kAltPanel, row, col) : FindCommand(kCommandPanel, row, col);
}

void DrawCommandHelp() { DrawPanel(kCommandPanel); }

void DrawAltHelp() { DrawPanel(kAltPanel); }

}  // namespace zk
