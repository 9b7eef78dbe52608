// The archive picker on the real program: started without an archive and after L.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "shell_fixture.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// The heading is 43 columns wide, though its line-drawing characters take more bytes than that.
// The tests take its arrival on row 1 as the sign that the picker is up, and wait for it before
// sending keys.
const std::string kHeadingUtf8 = "─── File ───  ── Size ──  ── Date / Time ──";

// Each test fills dir before it starts a Term, so the program finds a known set of files. Sized
// makes entries that matter only for their listing; Archive makes ones that can really be opened.
class PickerE2E : public ShellTest {
  protected:
    void Sized(const std::string& name, uintmax_t size, int y, int mo, int d, int h, int mi) {
        WriteFile(dir / name, "");
        // Sets the length without writing the data, so even the 5,000,000,000-byte case is quick
        // to make.
        fs::resize_file(dir / name, size);
        // The time is set last, because resizing the file would change its modification time
        // again.
        SetTime(dir / name, y, mo, d, h, mi);
    }
    void Archive(const std::string& name, const std::vector<Member>& members) {
        WriteFile(dir / name, ArcBytes(members));
    }
};

TEST_F(PickerE2E, ListsTheMatchingFilesSortedWithSizesAndTimes) {
    Sized("b.arc", 0, 2021, 3, 5, 0, 5);
    Sized("A.ARC", 1234567, 1988, 6, 17, 14, 5);
    Sized("ab.Arc", 999, 1999, 12, 31, 12, 30);
    Sized("AB1.ARC", 1000, 2000, 1, 1, 9, 30);
    Sized("Zed.arc", 10, 1990, 2, 28, 13, 0);
    Sized(".hidden.arc", 5, 1988, 6, 17, 11, 0);
    Sized("huge.arc", 5000000000ULL, 1988, 6, 17, 0, 0);
    Sized("notes.txt", 3, 1988, 6, 17, 0, 0);
    // 37 bytes are a 29-byte member header, the 6 bytes of data and the 2-byte end mark.
    Archive("longer-name.v2.arc", {{"HELLO.TXT", "hello\n"}});  // 37 bytes
    SetTime(dir / "longer-name.v2.arc", 2024, 11, 9, 23, 59);
    fs::create_directory(dir / "dir.arc");
    SetTime(dir / "dir.arc", 1988, 6, 17, 11, 0);

    harness::Term t(Run());
    ASSERT_TRUE(t.WaitForText(1, kHeadingUtf8)) << t.Dump();
    EXPECT_EQ(t.TextAt(1, 1, 43), kHeadingUtf8);
    // Names sort by character code: the dot first, then capitals, then small letters, while the
    // extension matches in any case. A size too wide for its 11 columns is given in K, rounded
    // down: 5,000,000,000 / 1024 = 4,882,812.5 shows as 4,882,812 K. A name over 13 columns keeps
    // its first 12 characters and ends in the mark.
    const std::vector<std::string> rows = {
        ".hidden.arc            5  17 Jun 88  11:00a",
        "A.ARC          1,234,567  17 Jun 88   2:05p",
        "AB1.ARC            1,000   1 Jan 00   9:30a",
        "Zed.arc               10  28 Feb 90   1:00p",
        "ab.Arc               999  31 Dec 99  12:30p",
        "b.arc                  0   5 Mar 21  12:05a",
        "dir.arc",  // a directory: its size depends on the file system
        "huge.arc     4,882,812 K  17 Jun 88  12:00a",
        "longer-name.»         37   9 Nov 24  11:59p",
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 2;
        if (rows[i] == "dir.arc") {
            // Columns 14 to 24, the size, are left out of the comparison; name, date and time are
            // still checked.
            EXPECT_EQ(t.TextAt(row, 1, 13), "dir.arc      ");
            EXPECT_EQ(t.TextAt(row, 25, 19), "  17 Jun 88  11:00a");
        } else {
            EXPECT_EQ(t.TextAt(row, 1, 43), rows[i]) << "row " << row;
        }
    }
    // Nine entries fill rows 2 to 10, so a blank row 11 shows that notes.txt was not listed.
    EXPECT_EQ(t.TextAt(11, 1, 43), std::string(43, ' '));
    // Colours: heading, bar on line 1, the other lines.
    EXPECT_EQ(t.Attr(1, 5), kHeading);
    EXPECT_EQ(t.Attr(2, 1), kBar);
    EXPECT_EQ(t.Attr(2, 43), kBar);
    EXPECT_EQ(t.Attr(3, 1), kList);
    // The Archive and Location fields.
    EXPECT_EQ(t.TextAt(4, 71, 8), ".hidden ");
    EXPECT_EQ(t.Attr(4, 71), kNormal);
    EXPECT_EQ(t.TextAt(8, 72, 7), "      1");
    // The picker's help panel.
    EXPECT_EQ(t.TextAt(22, 2, 13), "Commands:    ");
    EXPECT_EQ(t.TextAt(23, 3, 40), "PgUp,PgDn,Home,End,  ENTER - Select File");
    EXPECT_EQ(t.TextAt(24, 3, 40), "↑,↓ - Bar Up/Down    ESC - Return to DOS");
    // The key names have the label colour and the commas between them the normal one: PgUp fills
    // columns 3 to 6, its comma is in 7, and ENTER starts in 24.
    EXPECT_EQ(t.Attr(23, 3), kLabel);
    EXPECT_EQ(t.Attr(23, 7), kNormal);
    EXPECT_EQ(t.Attr(23, 24), kLabel);
    EXPECT_EQ(t.Attr(24, 3), kLabel);
    EXPECT_EQ(t.Attr(24, 4), kNormal);

    // The long name is shortened on screen only: Enter opens that very file, whose name
    // without its last extension becomes the archive name.
    t.SendKey("End");
    // The ninth entry is on row 10. Waiting for the bar there keeps the checks below from reading
    // the screen before End has acted.
    ASSERT_TRUE(t.WaitFor([&] { return t.Attr(10, 1) == kBar; })) << t.Dump(true);
    EXPECT_EQ(t.TextAt(4, 71, 8), "longer-»");
    EXPECT_EQ(t.TextAt(8, 72, 7), "      9");
    EXPECT_EQ(t.Attr(2, 1), kList);
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForText(2, "HELLO.TXT")) << t.Dump();
    EXPECT_EQ(t.TextAt(4, 65, 14), "LONGER-NAME.V2");
    EXPECT_EQ(t.TextAt(5, 78, 1), "1");
}

TEST_F(PickerE2E, MovementKeysAndTheLettersThatShareTheirCodes) {
    // 25 files are more than the 19 list rows (2 to 20), so the list has to scroll; its last
    // possible top line is 25 - 19 + 1 = 7. Each member is named after its archive, which tells
    // later which one was opened.
    for (int i = 1; i <= 25; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%02d.ARC", i);
        Archive(name, {{"M" + std::string(name), "data"}});
    }
    // Opened from the command line, then L for the picker.
    harness::Term t(Run({"a05"}));
    ASSERT_TRUE(t.WaitForText(2, "MA05.ARC")) << t.Dump();
    t.SendKey("L");
    ASSERT_TRUE(t.WaitForText(1, kHeadingUtf8)) << t.Dump();

    struct Step {
        std::string key;
        int line;  // line under the bar
        int barRow;
        int topLine;  // line on row 2
    };
    const std::vector<Step> steps = {
        {"PgDn", 19, 20, 1}, {"End", 25, 20, 7}, {"Home", 1, 2, 1}, {"P", 2, 3, 1},
        {"p", 2, 3, 1},      {"Q", 19, 20, 1},   {"P", 20, 20, 2},  {"G", 1, 2, 1},
        {"O", 25, 20, 7},    {"H", 24, 19, 7},   {"I", 7, 2, 7},    {"H", 6, 2, 6},
        {"J", 6, 2, 6},      {"Down", 7, 3, 6},  {"Up", 6, 2, 6},   {"PgUp", 1, 2, 1},
    };
    auto name = [](int line) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "A%02d.ARC", line);
        return std::string(buf);
    };
    for (const Step& s : steps) {
        t.SendKey(s.key);
        const std::string location =
            std::string(7 - std::to_string(s.line).size(), ' ') + std::to_string(s.line);
        // Bar, location and top line must all agree before the step counts as done, as the screen
        // may be caught half drawn.
        ASSERT_TRUE(t.WaitFor([&] {
            return t.Attr(s.barRow, 1) == kBar && t.TextAt(8, 72, 7) == location &&
                   t.TextAt(2, 1, 7) == name(s.topLine);
        })) << "after "
            << s.key << "\n"
            << t.Dump(true);
        EXPECT_EQ(t.TextAt(s.barRow, 1, 7), name(s.line)) << s.key;
        EXPECT_EQ(t.TextAt(4, 71, 8), name(s.line).substr(0, 3) + "     ") << s.key;
        // No other list row may keep the bar's colour, so a bar left behind by a move is noticed.
        for (int row = 2; row <= 20; ++row)
            if (row != s.barRow) {
                ASSERT_EQ(t.Attr(row, 1), kList) << s.key << " row " << row;
            }
    }
    t.SendKey("Down");
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForText(2, "MA02.ARC")) << t.Dump();
    EXPECT_EQ(t.TextAt(4, 76, 3), "A02");
}

// Esc is the user's choice to leave (status 0); an empty directory is a failure (1).
TEST_F(PickerE2E, EscAndAnEmptyDirectoryEndTheProgram) {
    struct Case {
        bool withArchive;
        std::string message;
        int status;
    };
    const std::vector<Case> cases = {
        {true, "ABORT: No Files selected...", 0},
        {false, "ABORT: No archive files found on current drive\\directory...", 1},
    };
    for (const Case& c : cases) {
        // Nothing is there to remove in the first round, which is no error; in the second this
        // empties the directory again.
        fs::remove(dir / "ONE.ARC");
        if (c.withArchive) Archive("ONE.ARC", {{"X.TXT", "x"}});
        harness::Term t(Run());
        // With no archive the picker never waits for a key, so Esc is sent only in the other case.
        if (c.withArchive) {
            ASSERT_TRUE(t.WaitForText(1, kHeadingUtf8)) << t.Dump();
            t.SendKey("Esc");
        }
        // The last word, on the normal screen (blank before the program started).
        EXPECT_TRUE(t.WaitForText(1, c.message)) << t.Dump();
        EXPECT_EQ(t.WaitExit(), c.status) << c.message;
        EXPECT_FALSE(t.AltScreen());
        for (int row = 2; row <= 25; ++row) EXPECT_EQ(t.RowText(row), std::string(80, ' ')) << row;
    }
}

}  // namespace
}  // namespace zk::test
