// The picker's lines, base names and sort, on the list storage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/picker.h"
#include "catalog/catalog.h"
#include "core/state.h"

namespace zk {
namespace {

// Checks the text the picker builds for a directory entry, the base name it derives from a file
// name, and the sort of its list. Entries are made in memory by Entry, so no disk is read. The
// line and base name checks only call functions and compare strings. The sort checks go through
// global state: the fixture resets Catalog and Browse, Load fills them, SortLines reorders them in
// place and Names reads the result back.
platform::DirEntry Entry(std::string name, uint64_t size, int year, int month, int day, int hour,
                         int minute) {
    platform::DirEntry e;
    e.name = std::move(name);
    e.size = size;
    e.year = year;
    e.month = month;
    e.day = day;
    e.hour = hour;
    e.minute = minute;
    return e;
}

// Each expected line is split into its fields: name 13 columns, size 11, two blanks, day 2, month
// with its blanks 5, year 2, two blanks, time 6.
TEST(PickerLine, Columns) {
    struct Case {
        platform::DirEntry entry;
        std::string line;
    };
    // The hours cover both ends of the 12-hour clock: hour 0 shows as 12 with "a", 12 as 12 with
    // "p", and 14 as 2 with "p". The year keeps its last two digits, so 2000 gives "00". For
    // sizes, 5000000000 / 1024 is 4,882,812 K, which just fills 11 columns, while 20000000000000
    // would need 12 even as 19,073,486 M and so becomes 18,626 G.
    const std::vector<Case> cases = {
        {Entry("BACKUP.ARC", 123456, 1988, 6, 17, 14, 5),
         "BACKUP.ARC   "
         "    123,456"
         "  "
         "17"
         " Jun "
         "88"
         "  "
         " 2:05p"},
        {Entry("a.arc", 0, 2021, 3, 5, 0, 5),
         "a.arc        "
         "          0"
         "  "
         " 5"
         " Mar "
         "21"
         "  "
         "12:05a"},
        {Entry("b.arc", 1234567, 2000, 1, 1, 9, 30),
         "b.arc        "
         "  1,234,567"
         "  "
         " 1"
         " Jan "
         "00"
         "  "
         " 9:30a"},
        {Entry("c.arc", 999, 1999, 12, 31, 12, 30),
         "c.arc        "
         "        999"
         "  "
         "31"
         " Dec "
         "99"
         "  "
         "12:30p"},
        {Entry("d.arc", 1000, 1990, 2, 28, 13, 0),
         "d.arc        "
         "      1,000"
         "  "
         "28"
         " Feb "
         "90"
         "  "
         " 1:00p"},
        {Entry("e.arc", 1, 2024, 11, 9, 23, 59),
         "e.arc        "
         "          1"
         "  "
         " 9"
         " Nov "
         "24"
         "  "
         "11:59p"},
        // 12 characters still fit; 13 and more keep 12 and the mark in column 13.
        {Entry("ABCDEFGH.ARC", 5, 1988, 6, 17, 11, 0),
         "ABCDEFGH.ARC "
         "          5"
         "  "
         "17"
         " Jun "
         "88"
         "  "
         "11:00a"},
        {Entry("ABCDEFGHI.ARC", 5, 1988, 6, 17, 11, 0),
         "ABCDEFGHI.AR\xAF"
         "          5"
         "  "
         "17"
         " Jun "
         "88"
         "  "
         "11:00a"},
        // A damaged stamp: no month text, day and year as they come.
        {Entry("f.arc", 7, 1980, 0, 0, 0, 0),
         "f.arc        "
         "          7"
         "  "
         " 0"
         " ??? "
         "80"
         "  "
         "12:00a"},
        {Entry("g.arc", 7, 1980, 13, 1, 0, 0),
         "g.arc        "
         "          7"
         "  "
         " 1"
         " ??? "
         "80"
         "  "
         "12:00a"},
        // Separated forms of more than 11 characters fall back to K, then M.
        {Entry("h.arc", 999999999, 1988, 6, 17, 0, 0),
         "h.arc        "
         "999,999,999"
         "  "
         "17"
         " Jun "
         "88"
         "  "
         "12:00a"},
        {Entry("i.arc", 5000000000ULL, 1988, 6, 17, 0, 0),
         "i.arc        "
         "4,882,812 K"
         "  "
         "17"
         " Jun "
         "88"
         "  "
         "12:00a"},
        {Entry("j.arc", 20000000000000ULL, 1988, 6, 17, 0, 0),
         "j.arc        "
         "   18,626 G"
         "  "
         "17"
         " Jun "
         "88"
         "  "
         "12:00a"},
    };
    for (const Case& c : cases) {
        const std::string line = PickerLine(c.entry);
        EXPECT_EQ(line, c.line) << c.entry.name;
    }
}

// The fields add up to 43 (13 + 11 + 2 + 2 + 5 + 2 + 2 + 6), and neither a wide size nor a long
// name may shift them.
TEST(PickerLine, EveryLineIsFortyThreeCharacters) {
    // The largest size would take 12 characters even in G (93,132,257 G), one more than its field
    // holds.
    for (uint64_t size : {0ULL, 1ULL, 999ULL, 1000ULL, 9999999999ULL, 99999999999999999ULL}) {
        // The last name holds two-byte UTF-8 letters. As size() counts bytes, the line must come
        // to 43 bytes for it too.
        for (const char* name : {"A.ARC", "A-VERY-LONG-NAME.ARC", "\xC3\xA9t\xC3\xA9.arc"}) {
            EXPECT_EQ(PickerLine(Entry(name, size, 1988, 6, 17, 14, 5)).size(), 43u)
                << name << " " << size;
        }
    }
}

// A dot in first place starts no extension, so ".arc" stays whole, while ".hidden.arc" loses only
// its last part. A lone dot at the end is dropped.
TEST(PickerBaseName, TakesOffTheLastExtensionOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"BACKUP.ARC", "BACKUP"}, {"foo.bar.arc", "foo.bar"}, {"noext", "noext"},
        {".arc", ".arc"},         {".hidden.arc", ".hidden"}, {"trailing.", "trailing"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(PickerBaseName(name), base) << name;
}

class SortLinesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Catalog and Browse outlive each test, so whatever an earlier one loaded has to go first.
        for (auto& l : Catalog.Lines) l.clear();
        for (auto& n : Catalog.Names) n.clear();
        Browse = BrowseState{};
    }
    // Fills slots from 1 up, with a name and its line under the same index. Slots past the new
    // count keep their old content, so only 1 to MemberCount may be read.
    void Load(const std::vector<std::string>& names) {
        Browse.MemberCount = 0;
        for (const std::string& name : names) {
            ++Browse.MemberCount;
            // Size and stamp are the same for every entry, which lets a test rebuild the expected
            // line from the name alone.
            Catalog.Lines[Browse.MemberCount] = PickerLine(Entry(name, 1, 1988, 6, 17, 14, 5));
            Catalog.Names[Browse.MemberCount] = name;
        }
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (int i = 1; i <= Browse.MemberCount; ++i) out.push_back(Catalog.Names[i]);
        return out;
    }
};

TEST_F(SortLinesTest, ByteOrderOfTheNames) {
    Load({"B.ARC", "A.ARC", "AB.ARC", "ABCD.ARC", "ABC.ARC", "AB1.ARC", "a.arc", ".x.arc"});
    SortLines();
    // In byte order "." (0x2E) comes before digits, digits before capitals and capitals before
    // small letters. Hence "AB.ARC", "AB1.ARC", "ABC.ARC", and "a.arc" last.
    EXPECT_EQ(Names(), (std::vector<std::string>{".x.arc", "A.ARC", "AB.ARC", "AB1.ARC", "ABC.ARC",
                                                 "ABCD.ARC", "B.ARC", "a.arc"}));
    // Every line moved with its name.
    for (int i = 1; i <= Browse.MemberCount; ++i)
        EXPECT_EQ(Catalog.Lines[i], PickerLine(Entry(Catalog.Names[i], 1, 1988, 6, 17, 14, 5)));
}

TEST_F(SortLinesTest, LongNamesSortByTheirRealNames) {
    // All three show the same first 12 characters in their name column.
    Load({"archive-2024-c.arc", "archive-2024-a.arc", "archive-2024-b.arc"});
    // The three lines are identical, so comparing Lines could not order them; the key has to be
    // Names.
    SortLines();
    EXPECT_EQ(Names(), (std::vector<std::string>{"archive-2024-a.arc", "archive-2024-b.arc",
                                                 "archive-2024-c.arc"}));
}

TEST_F(SortLinesTest, NineHundredLinesInOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 900; ++i) {
        char buf[32];
        // 7919 leaves 719 modulo 900, which shares no factor with 900, so each number from 0 to
        // 899 turns up once: N000, N719, N538 and so on.
        std::snprintf(buf, sizeof buf, "N%03d.ARC", (i * 7919) % 900);  // a permutation
        names.push_back(buf);
    }
    Load(names);
    SortLines();
    for (int i = 1; i <= 900; ++i) {
        char buf[32];
        // Three padded digits make byte order the same as number order, so slot i must hold number
        // i - 1.
        std::snprintf(buf, sizeof buf, "N%03d.ARC", i - 1);
        ASSERT_EQ(Catalog.Names[i], buf) << i;
    }
}

// With a count of 0 or 1 there is no pair to compare, and the sort must leave both count and
// content as they are.
TEST_F(SortLinesTest, EmptyAndSingleListsStay) {
    Load({});
    SortLines();
    EXPECT_TRUE(Names().empty());
    Load({"ONLY.ARC"});
    SortLines();
    EXPECT_EQ(Names(), std::vector<std::string>{"ONLY.ARC"});
}

}  // namespace
}  // namespace zk
