// The command help panels. Each panel is a fixed table of texts; their trailing blanks make
// each panel cover every non-blank cell of the other, so switching leaves nothing behind.
#include "browser/help_panels.h"

#include <string_view>

#include "core/state.h"
#include "platform/keycodes.h"
#include "screen/screen.h"

namespace zk {

namespace {

enum class Role { Key, Text };  // key names in LabelColor, the rest in NormalColor

// The key a click on a text stands for: a character, an extended code (ch 0), or nothing.
struct Command {
    uint8_t ch;
    uint8_t code;
};
constexpr Command kNothing{0, 0};
constexpr Command Char(char c) { return {static_cast<uint8_t>(c), 0}; }
constexpr Command Ext(uint8_t code) { return {0, code}; }
constexpr Command Alt(char letter) { return Ext(platform::AltLetter(letter)); }
// The ALT label stands for the Esc prefix, which shows the ALT panel until the next key.
constexpr Command kEscKey{platform::kEsc, 0};

struct HelpText {
    int row;
    int col;
    Role role;
    const char* text;
    Command command;
};

constexpr HelpText kCommandPanel[] = {
    {22, 2, Role::Key, "Commands:    ", kNothing},
    {24, 3, Role::Key, "\x18", Ext(platform::kUp)},
    {24, 5, Role::Key, "\x19", Ext(platform::kDown)},
    {24, 4, Role::Text, ",", kNothing},
    {24, 6, Role::Text, " - Bar Up/Down  ", kNothing},
    {23, 3, Role::Key, "PgUp", Ext(platform::kPgUp)},
    {23, 8, Role::Key, "PgDn", Ext(platform::kPgDn)},
    {23, 13, Role::Key, "Home", Ext(platform::kHome)},
    {23, 18, Role::Key, "End", Ext(platform::kEnd)},
    {23, 7, Role::Text, ",", kNothing},
    {23, 12, Role::Text, ",", kNothing},
    {23, 17, Role::Text, ",", kNothing},
    {23, 21, Role::Text, ",", kNothing},
    {23, 25, Role::Text, " - Tag File     ", Char('T')},
    {23, 24, Role::Key, "T", Char('T')},
    {24, 25, Role::Text, " - Untag File   ", Char('U')},
    {24, 24, Role::Key, "U", Char('U')},
    {23, 41, Role::Key, "Space", Char(' ')},
    {23, 46, Role::Text, " - Toggle tag   ", Char(' ')},
    {24, 41, Role::Key, "L", Char('L')},
    {24, 42, Role::Text, " - Re-Log drive  ", Char('L')},
    {24, 60, Role::Key, "ALT", kEscKey},
    {24, 63, Role::Text, " - More Commands", kEscKey},
    {23, 62, Role::Key, "E", Char('E')},
    {23, 63, Role::Text, " - Extract file ", Char('E')},
};

constexpr HelpText kAltPanel[] = {
    {22, 2, Role::Key, "ALT", kEscKey},
    {22, 5, Role::Text, " Commands:", kEscKey},
    {23, 3, Role::Key, "T", Alt('T')},
    {23, 4, Role::Text, " - Tag All Files     ", Alt('T')},
    {24, 3, Role::Key, "U", Alt('U')},
    {24, 4, Role::Text, " - Untag All Files   ", Alt('U')},
    {23, 25, Role::Key, "D", Alt('D')},
    {23, 26, Role::Text, " - Change Dest Path   ", Alt('D')},
    {24, 25, Role::Key, "E", Alt('E')},
    {24, 26, Role::Text, " - Extract Files      ", Alt('E')},
    {23, 48, Role::Key, "P", Alt('P')},
    {23, 49, Role::Text, " - Print Arc titles to printer", Alt('P')},
    {24, 48, Role::Key, "X", Alt('X')},
    {24, 49, Role::Text, " - Exit to DOS (Quit)         ", Alt('X')},
};

template <size_t N>
void DrawPanel(const HelpText (&panel)[N]) {
    for (const HelpText& t : panel)
        PutString(t.row, t.col, t.role == Role::Key ? Config.LabelColor : Config.NormalColor,
                  t.text);
}

// The command of the text that covers the cell, its trailing blanks not counted.
template <size_t N>
bool FindCommand(const HelpText (&panel)[N], int row, int col, uint8_t& ch, uint8_t& code) {
    for (const HelpText& t : panel) {
        std::string_view text = t.text;
        size_t end = text.find_last_not_of(' ');
        int len = end == std::string_view::npos ? 0 : static_cast<int>(end) + 1;
        if (row != t.row || col < t.col || col >= t.col + len) continue;
        ch = t.command.ch;
        code = t.command.code;
        return ch != 0 || code != 0;
    }
    return false;
}

}  // namespace

bool HelpCommandAt(int row, int col, bool altPanel, uint8_t& ch, uint8_t& code) {
    ch = code = 0;
    return altPanel ? FindCommand(kAltPanel, row, col, ch, code)
                    : FindCommand(kCommandPanel, row, col, ch, code);
}

void DrawCommandHelp() { DrawPanel(kCommandPanel); }

void DrawAltHelp() { DrawPanel(kAltPanel); }

}  // namespace zk
