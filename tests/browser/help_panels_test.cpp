// The two help panels: their texts, colours, and that each covers what the other wrote.
#include <gtest/gtest.h>

#include <string>

#include "browser/help_panels.h"
#include "browser_fixture.h"

namespace zk::test {
namespace {

using HelpPanelsTest = BrowserTest;

// The grid is returned by value, so the picture stays as it was while later calls draw on Screen.
// Clearing every cell first means that anything but a blank in 0x07 came from draw.
ScreenBuffer PanelOnBlank(void (*draw)()) {
    Screen.cells.fill(Cell{' ', 0x07});
    draw();
    return Screen.cells;
}

TEST_F(HelpPanelsTest, NormalPanelTextAndColours) {
    DrawCommandHelp();
    // Four trailing blanks bring this heading to 13 characters, the width of "ALT Commands:", so
    // drawing it covers the longer heading's tail.
    EXPECT_EQ(RowText(22, 2, 13), "Commands:    ");
    EXPECT_EQ(RowText(23, 2, 78),
              " PgUp,PgDn,Home,End,  T - Tag File     Space - Toggle tag   E - Extract file  ");
    EXPECT_EQ(
        RowText(24, 2, 78),
        " \x18,\x19 - Bar Up/Down    U - Untag File   L - Re-Log drive   ALT - More Commands ");
    // The text starts at column 2, so index n sits in column n + 2: the P of PgUp is index 1,
    // column 3, and the comma is index 5, column 7.
    EXPECT_EQ(CellAt(23, 3).attr, kLabel);   // PgUp
    EXPECT_EQ(CellAt(23, 7).attr, kNormal);  // ,
    EXPECT_EQ(CellAt(24, 3).attr, kLabel);   // up arrow
    EXPECT_EQ(CellAt(24, 60).attr, kLabel);  // ALT
    EXPECT_EQ(CellAt(24, 63).attr, kNormal);
}

TEST_F(HelpPanelsTest, AltPanelTextAndColours) {
    DrawAltHelp();
    EXPECT_EQ(RowText(22, 2, 13), "ALT Commands:");
    EXPECT_EQ(RowText(23, 2, 78),
              " T - Tag All Files     D - Change Dest Path   P - Print Arc titles to printer ");
    EXPECT_EQ(RowText(24, 2, 78),
              " U - Untag All Files   E - Extract Files      X - Exit to DOS (Quit)          ");
    EXPECT_EQ(CellAt(22, 2).attr, kLabel);
    EXPECT_EQ(CellAt(22, 5).attr, kNormal);
    EXPECT_EQ(CellAt(24, 48).attr, kLabel);
}

// Same characters everywhere, same colours wherever there is something to see.
bool LooksTheSame(const ScreenBuffer& a, const ScreenBuffer& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].ch != b[i].ch) return false;
        // A blank's colour is not compared, since one picture may still carry the clear's 0x07
        // where the other keeps a colour from the panel drawn before.
        if (a[i].ch != ' ' && a[i].attr != b[i].attr) return false;
    }
    return true;
}

TEST_F(HelpPanelsTest, SwitchingPanelsLeavesNothingOfTheOther) {
    const ScreenBuffer normal = PanelOnBlank(DrawCommandHelp);
    const ScreenBuffer alt = PanelOnBlank(DrawAltHelp);
    // The second PanelOnBlank call left the ALT panel on the grid; putting the normal picture back
    // makes DrawAltHelp draw over the other panel with no clear between.
    Screen.cells = normal;
    DrawAltHelp();
    EXPECT_TRUE(LooksTheSame(Screen.cells, alt));
    DrawCommandHelp();
    EXPECT_TRUE(LooksTheSame(Screen.cells, normal));
    const ScreenBuffer again = Screen.cells;
    DrawCommandHelp();  // drawing again changes nothing
    // Compared cell for cell, blank colours included, which LooksTheSame would let differ.
    EXPECT_TRUE(Screen.cells == again);
}

// A click names the command whose text covers the cell: key name, separator and words
// alike, but neither the commas nor the blanks after a text.
TEST_F(HelpPanelsTest, CommandUnderACell) {
    struct Case {
        int row, col;
        // Picks the panel: row 23, column 3 expects code 73 on the normal one (PgUp) but 20 on the
        // ALT one (T).
        bool alt;
        bool found;
        // A found case expects either a character with code 0 or a code with character 0;
        // otherwise both go unread.
        uint8_t ch, code;
    };
    const Case cases[] = {
        {23, 62, false, true, 'E', 0}, {23, 63, false, true, 'E', 0}, {23, 77, false, true, 'E', 0},
        {23, 78, false, false, 0, 0},  // "file " ends at 77
        {23, 24, false, true, 'T', 0}, {23, 35, false, true, 'T', 0}, {24, 24, false, true, 'U', 0},
        {23, 41, false, true, ' ', 0}, {23, 58, false, true, ' ', 0}, {24, 44, false, true, 'L', 0},
        {24, 60, false, true, 27, 0},  {24, 78, false, true, 27, 0},  {23, 3, false, true, 0, 73},
        {23, 6, false, true, 0, 73},   {23, 7, false, false, 0, 0},   {23, 8, false, true, 0, 81},
        {23, 14, false, true, 0, 71},  {23, 20, false, true, 0, 79},  {24, 3, false, true, 0, 72},
        {24, 5, false, true, 0, 80},   {24, 10, false, false, 0, 0},  {22, 3, false, false, 0, 0},
        {23, 22, false, false, 0, 0},  {21, 62, false, false, 0, 0},  {23, 3, true, true, 0, 20},
        {23, 19, true, true, 0, 20},   {23, 20, true, false, 0, 0},   {23, 59, false, false, 0, 0},
        {24, 3, true, true, 0, 22},    {23, 25, true, true, 0, 32},   {24, 30, true, true, 0, 18},
        {23, 60, true, true, 0, 25},   {24, 48, true, true, 0, 45},   {24, 60, true, true, 0, 45},
        {24, 70, true, false, 0, 0},   {22, 2, true, true, 27, 0},    {23, 23, true, false, 0, 0},
    };
    // No panel is drawn first and SetUp blanks the grid, so the answers cannot come from text
    // already on screen.
    for (const Case& c : cases) {
        // The key the command is run by.
        const KeyBinding* key = BindingOfCommand(HelpCommandAt(c.row, c.col, c.alt));
        EXPECT_EQ(key != nullptr, c.found) << c.row << "," << c.col << (c.alt ? " alt" : "");
        // The check above records a failure without stopping, so a null key has to be skipped
        // before it is dereferenced; the remaining cases still run.
        if (!c.found || key == nullptr) continue;
        EXPECT_EQ(key->ch, c.ch) << c.row << "," << c.col;
        EXPECT_EQ(key->code, c.code) << c.row << "," << c.col;
    }
}

}  // namespace
}  // namespace zk::test
