// Names matched ignoring the case of A-Z only: the destination's name index (a directory
// listed once, then names matched against it), and the search for a text in a name or line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/files.h"
#include "support.h"

namespace zk::platform {
namespace {

TEST(DirNames, MatchesIgnoringTheCaseOfAToZOnly) {
    test::TempDir dir("zk-dirnames-");
    // Names of every length around the eight-byte steps, and bytes just outside A-Z.
    const char* present[] = {"a",           "Readme.Txt",        "ABCDEFGH",
                             "abcdefghi",   "x@[`{.z",           "MiXeD.CaSe.LoNgEr.NaMe",
                             "caf\xc3\xa9", "\xc3\x89T\xc3\x89", "seven77",
                             "zZ.aA"};
    for (const char* n : present) std::ofstream(dir / n) << "";
    DirNames d;
    DirNamesBegin(d, dir.string());
    struct Case {
        const char* ask;
        const char* want;  // "" when nothing matches
    } cases[] = {
        {"A", "a"},
        {"README.TXT", "Readme.Txt"},
        {"readme.txt", "Readme.Txt"},
        {"abcdefgh", "ABCDEFGH"},
        {"ABCDEFGHI", "abcdefghi"},
        {"ABCDEFG", ""},  // a shorter name is another name
        {"ABCDEFGHIJ", ""},
        {"X@[`{.Z", "x@[`{.z"},
        {"x`{@[.z", ""},  // '@' and '[' are not the capitals of '`' and '{'
        {"mixed.case.longer.name", "MiXeD.CaSe.LoNgEr.NaMe"},
        {"mixed.case.longer.namf", ""},
        {"CAF\xc3\xa9", "caf\xc3\xa9"},
        {"caf\xc3\x89", ""},  // only A-Z fold: not the accented capital
        {"\xc3\x89t\xc3\x89", "\xc3\x89T\xc3\x89"},
        {"SEVEN77", "seven77"},
        {"seven78", ""},
        {"ZZ.AA", "zZ.aA"},  // the ends of the range
        {"zz.aa", "zZ.aA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ask);
        EXPECT_EQ(DirNamesMatch(d, c.ask), c.want);
    }
    // A name the run makes later is found too, and the first of two equal names is kept.
    DirNamesAdd(d, "New.File");
    DirNamesAdd(d, "NEW.FILE");
    EXPECT_EQ(DirNamesMatch(d, "new.file"), "New.File");
}

// A name or a line holds a text, found as the search finds it.
TEST(Names, HoldsIgnoringCaseFoldsAToZOnly) {
    struct Case {
        std::string line, text;
        bool holds;
    } cases[] = {
        {"The Quick Brown Fox", "quick", true},
        {"The Quick Brown Fox", "BROWN FOX", true},
        {"The Quick Brown Fox", "fox!", false},
        {"abc", "abcd", false},
        {"", "a", false},
        {"anything", "", true},
        {"[a-z]@`{", "[A-Z]@`{", true},  // only letters fold: @ and ` stay themselves
        {"@", "`", false},
        {"\x87t\x82", "\x80T\x90", false},  // code page 437's accented letters are not folded
        {"\x87t\x82", "\x87T\x82", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HoldsIgnoringCase(c.line, c.text), c.holds) << c.line << " / " << c.text;
}

}  // namespace
}  // namespace zk::platform
