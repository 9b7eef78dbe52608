// The status panel's fields, the number formats, the message box and the screen save buffer,
// checked on the cell grid.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "browser/help_panels.h"
#include "browser/main_screen.h"
#include "browser_fixture.h"

namespace zk::test {
namespace {

using MainScreenTest = BrowserTest;

// Checks the number formats first, then the drawing functions, by reading text and attributes back
// from the Screen grid. AddCommas and FreeSpaceText return plain strings, so their tables run
// without the fixture. The other tests set Browse, Config or the catalog, call FillStatusPanel,
// ShowDestination or DrawMessageBox, and look at fixed rows and columns. Tables that draw refill
// the grid for each case, so that what one case wrote cannot decide the result of the next.
TEST(AddCommas, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"},
        {"999", "999"},
        {"1000", "1,000"},
        {"       0", "0"},
        {"   65536", "65,536"},
        {"1234567", "1,234,567"},
        {"123456789", "123,456,789"},
        {"1234567890", "1234,567,890"},  // two separators at most
        {"12345678", "12,345,678"},
        {"-1", "-1"},
        {"abc", "0"},
        {"", "0"},
        {"12 ", "0"},                      // trailing text: not a number
        {"99999999999999999999", "0"},     // does not fit: not a number
        {"90000000000", "90000,000,000"},  // beyond 32 bits, no wrap-around
    };
    for (const Case& c : cases) EXPECT_EQ(AddCommas(c.in), c.out) << '"' << c.in << '"';
}

// Division cuts off instead of rounding: 9,999,999,999 / 1024 is just under 9,765,625 and shows as
// 9,765,624 K, while 10,000,000,000 divides exactly. The unit grows until the figure fits, and -1
// passes through as it is.
TEST(FreeSpaceText, FitsTwelveColumnsWithUnits) {
    // Typed as int64_t so that products such as 5 * T are computed in 64 bits.
    constexpr int64_t K = 1024, G = K * K * K, T = G * K;
    struct Case {
        int64_t bytes;
        const char* out;
    } cases[] = {
        {-1, "-1"},
        {0, "0"},
        {999'999'999, "999,999,999"},
        {1'000'000'000, "976,562 K"},  // bytes would read 1000,000,000
        {9'999'999'999, "9,765,624 K"},
        {10'000'000'000, "9,765,625 K"},
        {500 * G, "512,000 M"},  // "524,288,000 K" would take 13
        {5 * T, "5,242,880 M"},
        {std::numeric_limits<int64_t>::max(), "8,388,607 T"},
    };
    for (const Case& c : cases) {
        std::string text = FreeSpaceText(c.bytes);
        EXPECT_LE(text.size(), 12u) << c.bytes;
        EXPECT_EQ(text, c.out) << c.bytes;
    }
}

// The field is 18 columns wide, 61 to 78, so a text of n glyphs starts in column 79 - n: DEMO
// starts in 75. A longer name keeps its last 17 glyphs behind the mark \x11. Width is counted
// after conversion to code page 437, which is why the five bytes of the last name take four
// columns.
TEST_F(MainScreenTest, ArchiveFieldEndsInColumn78AndNeverLeavesThePanel) {
    struct Case {
        std::string name;
        int firstCol;
        std::string shown;
    } cases[] = {
        {"DEMO", 75, "DEMO"},
        {"/ARCS/BACKUP/SET01", 61, "/ARCS/BACKUP/SET01"},  // 18: over the label, to column 61
        {"/HOME/USER/ARCS/BACKUP", 61, "\x11/USER/ARCS/BACKUP"},
        {"/home/user/\xC3\xA9t\xC3\xA9/longer/ARC", 61,
         "\x11"
         "er/\x82t\x82/longer/ARC"},
        {"CAF\xC3\x89", 75, "CAF\x90"},  // shown as its code page 437 glyph
    };
    for (const Case& c : cases) {
        Screen.cells.fill(Cell{' ', 0x07});
        Browse.ArchiveName = c.name;
        FillStatusPanel();
        EXPECT_EQ(RowText(4, c.firstCol, 79 - c.firstCol), c.shown) << c.name;
        EXPECT_EQ(CellAt(4, c.firstCol).attr, kNormal) << c.name;
        // With a full field the cell before the text is column 60, outside the field, and the
        // check below covers it.
        if (c.firstCol > 61) {
            EXPECT_EQ(CellAt(4, c.firstCol - 1).ch, ' ') << c.name;
        }
        EXPECT_EQ(CellAt(4, 60).attr, 0x07) << c.name;  // column 60 and left untouched
        EXPECT_EQ(CellAt(4, 79).ch, ' ') << c.name;
    }
}

TEST_F(MainScreenTest, FillStatusPanelWritesValuesHeadingAndFirstPage) {
    LoadCatalog(3);
    Browse.ArchiveName = "DEMO";
    // LoadCatalog fills only lines, lengths and MemberCount, so the two totals are set by hand;
    // 600 is 100 + 200 + 300.
    Browse.FilesText = "3";
    Browse.BytesText = "600";
    Config.ProcessorPath = "/OPT/ARC/PKXARC";
    Browse.CurrentLine = 7;
    Browse.BarRow = 9;
    FillStatusPanel();
    EXPECT_EQ(RowText(5, 78, 1), "3");
    EXPECT_EQ(RowText(6, 76, 3), "600");
    EXPECT_EQ(RowText(8, 76, 3), "  1");
    EXPECT_EQ(RowText(10, 72, 7), "      0");
    EXPECT_EQ(RowText(11, 71, 8), "       0");
    EXPECT_EQ(RowText(17, 73, 6), "PKXARC");
    EXPECT_EQ(RowText(1, 1, 59), kCatalogHeading);
    EXPECT_EQ(CellAt(1, 1).attr, kHeading);
    // Line n of the first page stands on row n + 1, so three members end on row 4 and the rows
    // from 5 on stay blank.
    for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(RowText(row, 1, 59), Catalog.Lines[static_cast<size_t>(row - 1)]);
        EXPECT_EQ(CellAt(row, 59).attr, row == 2 ? kBar : kList);
    }
    for (int row = 5; row <= 20; ++row) EXPECT_EQ(RowText(row, 1, 59), std::string(59, ' '));
    EXPECT_EQ(Browse.CurrentLine, 1);
    EXPECT_EQ(Browse.BarRow, 2);
}

// The shown name fills six columns, padded with blanks. A program name that contains neither ARCE
// nor PKXARC gives EMPTY.
TEST_F(MainScreenTest, ProcessorFieldNamesTheProcessor) {
    struct Case {
        const char* path;
        const char* shown;
    } cases[] = {
        {"C:\\ARC\\ARCE.COM", "ARCE  "},
        {"C:\\ARC\\PKXARC.COM", "PKXARC"},
        {"/ARCE/PKXARC", "PKXARC"},  // only the program's own name counts, not its directories
        {"/HOME/MARCEL/BIN/PKXARC", "PKXARC"},
        {"/OPT/PKXARC/ARCE", "ARCE  "},
        {"/BIN/PKXARCE", "ARCE  "},  // plain substring tests on the name, ARCE first
        {"/usr/bin/unar", "EMPTY "},
    };
    for (const Case& c : cases) {
        Screen.cells.fill(Cell{' ', 0x07});
        Config.ProcessorPath = c.path;
        FillStatusPanel();
        EXPECT_EQ(RowText(17, 73, 6), c.shown) << c.path;
    }
}

TEST_F(MainScreenTest, DestinationFieldKeepsEighteenCharactersWithOverflowMark) {
    struct Case {
        std::string path;
        std::string shown;  // columns 62 to 79
        bool mark;
    } cases[] = {
        {"/no/such/dir/1234", "/no/such/dir/1234 ", false},  // 17: whole, no mark
        {"/no/such/dir/12345", "/no/such/dir/1234+", true},  // 18: 17 and the mark
        {"/no/such/dir/1234567890", "/no/such/dir/1234+", true},
        {"/no/\xC3\xA9", "/no/\x82             ", false},  // code page 437 glyph
    };
    for (const Case& c : cases) {
        // Filling with x instead of blanks tells a cell that was blanked from one that was never
        // written.
        Screen.cells.fill(Cell{'x', 0x07});
        ShowDestination(c.path, c.path);
        EXPECT_EQ(RowText(14, 62, 18), c.shown) << c.path;
        EXPECT_EQ(CellAt(14, 61).attr, 0x00) << c.path;
        EXPECT_EQ(CellAt(14, 61).ch, ' ') << c.path;
        EXPECT_EQ(CellAt(14, 62).attr, kNormal) << c.path;
        // Column 79 holds the mark in its own attribute 0x87, or a blank in 0x00 when the path
        // fits.
        EXPECT_EQ(CellAt(14, 79).attr, c.mark ? 0x87 : 0x00) << c.path;
        // Column 80 is written only together with the mark, as a frame character; otherwise the x
        // from the fill survives.
        EXPECT_EQ(CellAt(14, 80).ch, c.mark ? 0xBA : 'x') << c.path;
        if (c.mark) {
            EXPECT_EQ(CellAt(14, 80).attr, kFrame);
        }
        // The Free field of a place that cannot be measured.
        EXPECT_EQ(RowText(15, 66, 14), "x          -1x") << c.path;
        // The Free field is columns 67 to 78 and right-aligned, so -1 ends in column 78 and the x
        // on either side must survive.
        EXPECT_EQ(CellAt(15, 78).attr, kNormal);
        EXPECT_EQ(CellAt(15, 67).attr, 0x07);  // blanked with the attributes kept
    }
}

// The figure varies with the disk, so only its form is checked. IsFreeFigure wants a digit first
// and therefore refuses the -1 of a place that cannot be measured.
TEST_F(MainScreenTest, FreeFieldShowsTheRealFreeSpace) {
    ShowDestination("/TMP", "/tmp");
    const std::string field = RowText(15, 67, 12);
    // Right-aligned to column 78: a byte count, or a whole number and a unit.
    EXPECT_TRUE(IsFreeFigure(field)) << field;
}

TEST_F(MainScreenTest, MessageBoxOfInnerWidthKeepsItsFrame) {
    Screen.cells.fill(Cell{'x', 0x07});
    // 71 characters exactly fill the inside, columns 5 to 75, between frame columns 4 and 76. One
    // column too many would overwrite the right frame.
    const std::string text(71, 'Q');
    DrawMessageBox(text);
    EXPECT_EQ(RowText(10, 4, 73), "\xD5" + std::string(71, '\xCD') + "\xB8");
    EXPECT_EQ(RowText(11, 4, 73), "\xB3" + text + "\xB3");
    EXPECT_EQ(RowText(12, 4, 73), "\xB3" + std::string(71, ' ') + "\xB3");
    EXPECT_EQ(RowText(13, 4, 73), "\xD4" + std::string(71, '\xCD') + "\xBE");
    // The x cells just outside, at columns 3 and 77 and on rows 9 and 14, show that the box writes
    // nothing beyond its edges. Inside, only the text cells have kNormal; the blank row 12 has the
    // box colour.
    for (int row = 10; row <= 13; ++row) {
        EXPECT_EQ(CellAt(row, 3).ch, 'x');
        EXPECT_EQ(CellAt(row, 77).ch, 'x');
        for (int col = 4; col <= 76; ++col)
            EXPECT_EQ(CellAt(row, col).attr, (row == 11 && col >= 5 && col <= 75) ? kNormal : kBox)
                << row << "," << col;
    }
    EXPECT_EQ(RowText(9, 4, 73), std::string(73, 'x'));
    EXPECT_EQ(RowText(14, 4, 73), std::string(73, 'x'));
}

TEST_F(MainScreenTest, RestoreScreenBringsBackEveryCell) {
    // Neighbouring cells differ in both character and attribute, so a shifted or partial restore
    // shows. The casts wrap, repeating the pattern after 256 cells.
    for (int i = 0; i < kRows * kCols; ++i)
        Screen.cells[static_cast<size_t>(i)] =
            Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7)};
    // A separate copy, so the comparison does not depend on the buffer SaveScreen fills. The save
    // has to come before the first drawing call.
    const ScreenBuffer before = Screen.cells;
    SaveScreen();
    DrawMainScreen();
    DrawMessageBox("Question?");
    DrawAltHelp();
    RestoreScreen();
    EXPECT_TRUE(Screen.cells == before);
}

}  // namespace
}  // namespace zk::test
