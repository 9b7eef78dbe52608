// The command help panels. Each panel is a fixed table of texts; their trailing blanks make
// each panel cover every non-blank cell of the other, so switching leaves nothing behind.
#include "browser/help_panels.h"

#include "screen/screen.h"
#include "core/state.h"

namespace zk {

namespace {

enum class Role { Key, Text };  // key names in LabelColor, the rest in NormalColor

struct HelpText {
    int row;
    int col;
    Role role;
    const char* text;
};

constexpr HelpText kCommandPanel[] = {
    {22, 2, Role::Key, "Commands:    "},
    {24, 3, Role::Key, "\x18"},
    {24, 5, Role::Key, "\x19"},
    {24, 4, Role::Text, ","},
    {24, 6, Role::Text, " - Bar Up/Down  "},
    {23, 3, Role::Key, "PgUp"},
    {23, 8, Role::Key, "PgDn"},
    {23, 13, Role::Key, "Home"},
    {23, 18, Role::Key, "End"},
    {23, 7, Role::Text, ","},
    {23, 12, Role::Text, ","},
    {23, 17, Role::Text, ","},
    {23, 21, Role::Text, ","},
    {23, 25, Role::Text, " - Tag File     "},
    {23, 24, Role::Key, "T"},
    {24, 25, Role::Text, " - Untag File   "},
    {24, 24, Role::Key, "U"},
    {23, 41, Role::Key, "Space"},
    {23, 46, Role::Text, " - Toggle tag   "},
    {24, 41, Role::Key, "L"},
    {24, 42, Role::Text, " - Re-Log drive  "},
    {24, 60, Role::Key, "ALT"},
    {24, 63, Role::Text, " - More Commands"},
    {23, 62, Role::Key, "E"},
    {23, 63, Role::Text, " - Extract file "},
};

constexpr HelpText kAltPanel[] = {
    {22, 2, Role::Key, "ALT"},
    {22, 5, Role::Text, " Commands:"},
    {23, 3, Role::Key, "T"},
    {23, 4, Role::Text, " - Tag All Files     "},
    {24, 3, Role::Key, "U"},
    {24, 4, Role::Text, " - Untag All Files   "},
    {23, 25, Role::Key, "D"},
    {23, 26, Role::Text, " - Change Dest Path   "},
    {24, 25, Role::Key, "E"},
    {24, 26, Role::Text, " - Extract Files      "},
    {23, 48, Role::Key, "P"},
    {23, 49, Role::Text, " - Print Arc titles to printer"},
    {24, 48, Role::Key, "X"},
    {24, 49, Role::Text, " - Exit to DOS (Quit)         "},
};

template <size_t N>
void DrawPanel(const HelpText (&panel)[N]) {
    for (const HelpText& t : panel)
        PutString(t.row, t.col, t.role == Role::Key ? Config.LabelColor : Config.NormalColor,
                  t.text);
}

}  // namespace

void DrawCommandHelp() { DrawPanel(kCommandPanel); }

void DrawAltHelp() { DrawPanel(kAltPanel); }

}  // namespace zk
