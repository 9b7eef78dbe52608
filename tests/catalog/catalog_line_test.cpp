// Catalog lines: exact columns, the ratio, the date and the name rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalog/catalog.h"

namespace zk {
namespace {

// A 13-byte name field holding text (NUL-padded; text may be 13 bytes with no NUL).
struct NameField {
    uint8_t bytes[13] = {};
    explicit NameField(std::string_view text) {
        std::memcpy(bytes, text.data(), text.size() < 13 ? text.size() : 13);
    }
};

uint16_t DosDate(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Columns from..to, 1-based and inclusive.
std::string Cols(const std::string& line, size_t from, size_t to) {
    return line.substr(from - 1, to - from + 1);
}

TEST(CatalogLine, WorkedExample) {
    NameField name("README.DOC");
    std::string line = BuildCatalogLine(name.bytes, 987, 8, 654, DosDate(1991, 3, 5));
    EXPECT_EQ(line, " README.DOC         987  Crunched      654   34%  05-Mar-91");
    EXPECT_EQ(line.size(), 59u);
    EXPECT_EQ(Cols(line, 2, 13), "README.DOC  ");
    EXPECT_EQ(Cols(line, 14, 23), "       987");
    EXPECT_EQ(Cols(line, 24, 33), "  Crunched");
    EXPECT_EQ(Cols(line, 36, 42), "    654");
    EXPECT_EQ(Cols(line, 46, 48), "34%");
    EXPECT_EQ(Cols(line, 51, 59), "05-Mar-91");
}

TEST(CatalogLine, Ratio) {
    struct Case {
        uint32_t length, stored;
        const char* ratio;  // the text before "%"
    } cases[] = {
        {0, 0, " 0"},
        {0, 10, " 0"},
        {10, 0, " 0"},
        {100, 100, " 0"},  // stored as it is
        {100, 95, " 5"},
        {100, 54, "46"},
        {100, 105, "-5"},  // larger than the original
        {987, 654, "34"},
        // The stored size times 100 needs more than 32 bits.
        {40000000, 30000000, "25"},
        {4000000000u, 3000000000u, "25"},
        {4294967295u, 1, "100"},
        {100, 1000, "-900"},
    };
    NameField name("A");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " / " + std::to_string(c.stored));
        std::string line = BuildCatalogLine(name.bytes, c.length, 3, c.stored, DosDate(1990, 1, 1));
        const std::string ratio = c.ratio;
        size_t percent = line.find('%');
        ASSERT_NE(percent, std::string::npos);
        EXPECT_EQ(line.substr(percent - ratio.size() - 1, ratio.size() + 1), " " + ratio);
        // Columns 46 to 48 while the stored size fits its seven columns and the ratio its two.
        if (c.stored < 10000000 && ratio.size() == 2) {
            EXPECT_EQ(percent + 1, 48u);
        }
        EXPECT_EQ(line.size(), 59u);
    }
    // The widest ratio of all runs past the end of the line, which keeps its 59 characters.
    EXPECT_EQ(BuildCatalogLine(name.bytes, 1, 3, 4294967295u, 0).size(), 59u);
}

TEST(CatalogLine, SizesAreUnsigned32Bit) {
    NameField name("BIG.DAT");
    std::string line =
        BuildCatalogLine(name.bytes, 3000000000u, 2, 2999999999u, DosDate(1995, 6, 1));
    EXPECT_EQ(Cols(line, 14, 23), "3000000000");
    // A stored size wider than its seven columns pushes the rest right; the line stays 59.
    EXPECT_EQ(line, " BIG.DAT     3000000000   Stored   2999999999    1%  01-Jun");
    line = BuildCatalogLine(name.bytes, 1234567, 2, 1234567, DosDate(1995, 6, 1));
    EXPECT_EQ(Cols(line, 34, 45), "  1234567   ");
}

TEST(CatalogLine, Date) {
    struct Case {
        uint16_t date;
        const char* cols51to59;
    } cases[] = {
        {DosDate(1991, 3, 5), "05-Mar-91"},
        {DosDate(2000, 12, 31), "31-Dec-00"},
        {DosDate(2107, 1, 10), "10-Jan-07"},
        {0,
         "00-?"
         "?"
         "?-80"},  // a zero date: month 0
        {static_cast<uint16_t>((10 << 9) | (13 << 5) | 2),
         "02-?"
         "?"
         "?-90"},
        {static_cast<uint16_t>((10 << 9) | (15 << 5) | 2),
         "02-?"
         "?"
         "?-90"},
    };
    NameField name("D");
    for (const Case& c : cases) {
        std::string line = BuildCatalogLine(name.bytes, 1, 2, 1, c.date);
        EXPECT_EQ(Cols(line, 51, 59), c.cols51to59) << c.date;
        EXPECT_EQ(line.size(), 59u);
    }
}

TEST(CatalogLine, NameField) {
    struct Case {
        std::string field;  // the 13 bytes (shorter: NUL-padded)
        const char* cols2to13;
    } cases[] = {
        {"A", "A           "},
        {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
        {"ABCDEFGH.TXTX", "ABCDEFGH.TXT"},              // no NUL in the field
        {std::string("X.C\0junk", 8), "X.C         "},  // bytes after the NUL are not shown
        {"", "            "},
    };
    for (const Case& c : cases) {
        NameField name(c.field);
        std::string line = BuildCatalogLine(name.bytes, 5, 2, 5, DosDate(1990, 1, 1));
        EXPECT_EQ(Cols(line, 1, 13), std::string(" ") + c.cols2to13);
        EXPECT_EQ(Cols(line, 14, 23), "         5");
    }
}

TEST(CatalogLine, MethodNames) {
    struct Case {
        int type;
        const char* cols24to33;
    } cases[] = {
        {2, "   Stored "}, {3, "   Packed "}, {4, "  Squeezed"}, {5, "  Crunched"},
        {6, "  Crunched"}, {7, "  Crunched"}, {8, "  Crunched"}, {9, "  Squashed"},
    };
    NameField name("M");
    for (const Case& c : cases)
        EXPECT_EQ(Cols(BuildCatalogLine(name.bytes, 10, c.type, 9, DosDate(1990, 1, 1)), 24, 33),
                  c.cols24to33)
            << c.type;
}

}  // namespace
}  // namespace zk
