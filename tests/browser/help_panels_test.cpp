// The two help panels: their texts, colours, and that each covers what the other wrote.
#include <gtest/gtest.h>

#include <string>

#include "browser/help_panels.h"
#include "browser_fixture.h"

namespace zk::test {
namespace {

using HelpPanelsTest = BrowserTest;

ScreenBuffer PanelOnBlank(void (*draw)()) {
    Screen.cells.fill(Cell{' ', 0x07});
    draw();
    return Screen.cells;
}

TEST_F(HelpPanelsTest, NormalPanelTextAndColours) {
    DrawCommandHelp();
    EXPECT_EQ(RowText(22, 2, 13), "Commands:    ");
    EXPECT_EQ(RowText(23, 2, 78),
              " PgUp,PgDn,Home,End,  T - Tag File     Space - Toggle tag   E - Extract file  ");
    EXPECT_EQ(RowText(24, 2, 78),
              " \x18,\x19 - Bar Up/Down    U - Untag File   L - Re-Log drive   ALT - More Commands ");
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
        if (a[i].ch != ' ' && a[i].attr != b[i].attr) return false;
    }
    return true;
}

TEST_F(HelpPanelsTest, SwitchingPanelsLeavesNothingOfTheOther) {
    const ScreenBuffer normal = PanelOnBlank(DrawCommandHelp);
    const ScreenBuffer alt = PanelOnBlank(DrawAltHelp);
    Screen.cells = normal;
    DrawAltHelp();
    EXPECT_TRUE(LooksTheSame(Screen.cells, alt));
    DrawCommandHelp();
    EXPECT_TRUE(LooksTheSame(Screen.cells, normal));
    const ScreenBuffer again = Screen.cells;
    DrawCommandHelp();  // drawing again changes nothing
    EXPECT_TRUE(Screen.cells == again);
}

}  // namespace
}  // namespace zk::test
