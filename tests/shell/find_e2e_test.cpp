// "/" end to end: finding a member of a long catalog, a pattern that wraps to the top, a
// miss, a cancel, and an archive in the archive list, on the real program.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "shell_fixture.h"
#include "support.h"

namespace zk::test {
namespace {

std::string Name(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "F%04d.TXT", i);
    return buf;
}

std::string Location(const harness::Term& t) {
    const std::string s = t.TextAt(8, 72, 7);
    const size_t k = s.find_first_not_of(' ');
    return k == std::string::npos ? "" : s.substr(k);
}

// The page shows lines top, top+1, ... from row 2, the bar on row barRow, and the Location
// field its line.
bool PageAndBar(const harness::Term& t, int top, int barRow) {
    for (int row = 2; row <= 20; ++row) {
        if (t.TextAt(row, 2, 9) != Name(top + row - 2)) return false;
        if ((t.Attr(row, 2) == kBar) != (row == barRow)) return false;
    }
    return Location(t) == std::to_string(top + barRow - 2);
}

// Every cell, characters and colours.
std::vector<std::string> Cells(const harness::Term& t) {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) {
        std::string attrs;
        for (int c = 1; c <= 80; ++c) attrs += static_cast<char>(t.Attr(r, c));
        rows.push_back(t.RowText(r) + attrs);
    }
    return rows;
}

// "/", the text typed and Enter: the search as the user makes it.
void Find(harness::Term& t, std::string_view text) {
    t.SendKey("/");
    t.SendText(text);
    t.SendKey("Enter");
}

class FindE2E : public ShellTest {};

TEST_F(FindE2E, SlashBringsTheBarToTheNextMemberThatMatches) {
    WriteFile(dir / "CAT.ARC", ArcBytes(NumberedMembers(200)));
    harness::Term t(Run({"CAT"}));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();

    t.SendKey("/");
    ASSERT_TRUE(t.WaitForText(11, "Find:")) << t.Dump();
    EXPECT_EQ(t.Attr(10, 4), kBox);
    EXPECT_TRUE(t.CursorVisible());
    t.SendText("f0150");
    ASSERT_TRUE(t.WaitForText(12, "f0150")) << t.Dump();
    EXPECT_EQ(t.CursorRow(), 12);
    EXPECT_EQ(t.CursorCol(), 10);

    struct Step {
        const char* what;
        std::vector<std::string> keys;  // "/" and the text typed, then Enter
        int top, barRow;
    } steps[] = {
        {"far down: that line on the top row", {"Enter"}, 150, 2},
        {"a pattern wraps to the top", {"/", "F00?5.TXT", "Enter"}, 5, 2},
        {"Enter alone repeats: a line on the page", {"/", "Enter"}, 5, 12},
        {"near the end, the last page", {"/", "0195", "Enter"}, 182, 15},
        {"a part of the name, case ignored", {"/", "0.t", "Enter"}, 182, 20},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (const std::string& k : s.keys) {
            if (k.size() == 1 || k == "Enter")
                t.SendKey(k);
            else
                t.SendText(k);
        }
        ASSERT_TRUE(t.WaitFor([&] { return PageAndBar(t, s.top, s.barRow); })) << t.Dump(true);
        EXPECT_FALSE(t.ScreenContains("Find:"));
        EXPECT_FALSE(t.CursorVisible());
    }

    // A miss says so and leaves the bar; the screen comes back as it was.
    const std::vector<std::string> before = Cells(t);
    Find(t, "zzz");
    ASSERT_TRUE(t.WaitForText(11, "No member matches zzz. Press any key")) << t.Dump();
    t.SendKey("x");
    ASSERT_TRUE(t.WaitFor([&] { return Cells(t) == before; })) << t.Dump(true);

    // Esc and Ctrl-C cancel: nothing moves, and the last text stays the one searched.
    for (const char* cancel : {"Esc", "Ctrl-C"}) {
        t.SendKey("/");
        t.SendText("F0001");
        ASSERT_TRUE(t.WaitForText(12, "F0001")) << t.Dump();
        t.SendKey(cancel);
        ASSERT_TRUE(t.WaitFor([&] { return Cells(t) == before; })) << cancel << t.Dump(true);
    }
    t.SendKey("/");
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForText(11, "No member matches zzz.")) << t.Dump();
    t.SendKey("x");
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

// A member inside an archive directory is found by its path.
TEST_F(FindE2E, AMemberInADirectoryIsFoundByItsPath) {
    const std::string records = ArcMember({.name = "MAIN.C", .data = "int main;"}) +
                                ArcMember({.name = "UTIL.C", .data = "util"});
    WriteFile(dir / "TREE.ARC", ArcMember({.name = "READ.ME", .data = "r"}) +
                                    Arc6Dir({.name = "SRC"}, records) +
                                    ArcMember({.name = "MAIN.DOC", .data = "d"}) + ArcEnd());
    harness::Term t(Run({"TREE"}));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    Find(t, "src/m");
    ASSERT_TRUE(t.WaitFor([&] { return Location(t) == "3"; })) << t.Dump();
    EXPECT_EQ(t.TextAt(4, 2, 6), "MAIN.C");
    EXPECT_EQ(t.Attr(4, 2), kBar);
    Find(t, "main*");
    ASSERT_TRUE(t.WaitFor([&] { return Location(t) == "5"; })) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

TEST_F(FindE2E, SlashInTheArchiveListFindsAnArchive) {
    for (const char* name : {"alpha.arc", "BETA.ARC", "delta.arc", "Gamma.arc", "omega.arc"})
        WriteFile(dir / name, ArcBytes({{"A.TXT", "a"}}));
    harness::Term t(Run());
    ASSERT_TRUE(t.WaitForText(2, "BETA.ARC")) << t.Dump();
    t.SendKey("/");
    ASSERT_TRUE(t.WaitForText(11, "Find:")) << t.Dump();
    t.SendText("gam");
    t.SendKey("Enter");
    // The list is sorted by byte: BETA.ARC, Gamma.arc, alpha.arc, delta.arc, omega.arc.
    ASSERT_TRUE(t.WaitFor([&] { return Location(t) == "2"; })) << t.Dump();
    EXPECT_EQ(t.TextAt(3, 1, 9), "Gamma.arc");
    EXPECT_EQ(t.Attr(3, 1), kBar);
    EXPECT_EQ(t.TextAt(4, 71, 8), "Gamma   ");  // the Archive field follows the bar
    Find(t, "*A.ARC");
    ASSERT_TRUE(t.WaitFor([&] { return Location(t) == "3"; })) << t.Dump();
    EXPECT_EQ(t.TextAt(4, 71, 8), "alpha   ");
    Find(t, "b");  // wrapping to the top
    ASSERT_TRUE(t.WaitFor([&] { return Location(t) == "1"; })) << t.Dump();
    EXPECT_EQ(t.Attr(2, 1), kBar);
    Find(t, "x.zip");
    ASSERT_TRUE(t.WaitForText(11, "No archive matches x.zip. Press any key")) << t.Dump();
    t.SendKey("x");
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("No archive"); })) << t.Dump();
    t.SendKey("Enter");
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    EXPECT_EQ(t.TextAt(4, 71, 8), "    BETA");
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(), 0) << t.Dump();
}

}  // namespace
}  // namespace zk::test
