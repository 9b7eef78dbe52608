// The browser end to end: the real program on a pseudo-terminal, its screen read back cell by
// cell. A configuration of eight distinct colours makes every cell's colour name its role.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "free_figure.h"
#include "harness.h"
#include "support.h"

namespace fs = std::filesystem;
using zk::harness::Options;
using zk::harness::Term;
using zk::test::IsFreeFigure;

namespace {

// The eight colours of ZLK.CNF, in file order, and the letters the pictures use for them.
struct Role {
    char letter;
    int attr;
};
constexpr Role kRoles[] = {
    {'L', 0x1E},  // LabelColor
    {'I', 0x02},  // ListColor
    {'N', 0x03},  // NormalColor
    {'B', 0x4F},  // BarColor
    {'H', 0x5A},  // HeadingColor
    {'F', 0x06},  // FrameColor
    {'X', 0x31},  // BoxColor
    {'P', 0x2C},  // PromptColor
    {'.', 0x07},  // the console's colour, left by the screen clear
    {'0', 0x00},  // the blanked destination field
    {'*', 0x87},  // the destination's overflow mark
};
constexpr int kBar = 0x4F, kList = 0x02, kNormal = 0x03;

char LetterOf(int attr) {
    for (const Role& r : kRoles)
        if (r.attr == attr) return r.letter;
    return '#';
}

const char* const kTagGlyph = "\u25BA";  // the tag mark 0x10

// A scratch folder with the archive, ZLK.CNF and a stand-in processor; the destination is
// the folder itself (its name is long enough to need the destination's overflow mark).
struct Site {
    zk::test::TempDir dir{"/tmp/ZKBROWSE-E2E-"};
    explicit Site(const std::string& archive) {
        fs::copy_file(fs::path(ZK_SOURCE_DIR) / "tests/fixtures/browser" / archive, dir / archive);
        std::ofstream proc(dir / "pkxarc");
        proc << "#!/bin/sh\nexit 0\n";
        proc.close();
        fs::permissions(dir / "pkxarc", fs::perms::owner_all);
        std::ofstream cnf(dir / "ZLK.CNF", std::ios::binary);
        cnf << dir.string() << " processor directory\r\n0 PKXARC\r\n"
            << dir.string() << " destination\r\n";
        for (int i = 0; i < 8; ++i) cnf << kRoles[i].attr << "\r\n";
    }

    Options Opts(const std::string& archiveName, bool kitty = false) const {
        Options o;
        o.argv = {ZK_BIN_DIR "/zelkovan", archiveName};
        o.cwd = dir.string();
        o.unset = {"ZLK", "COLORTERM", "NO_COLOR"};
        o.kitty = kitty;
        return o;
    }
};

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    return s;
}

// The status panel's values as the test reads them.
std::string Location(const Term& t) { return Trim(t.TextAt(8, 72, 7)); }
std::string TaggedFiles(const Term& t) { return t.TextAt(10, 70, 9); }
std::string TaggedBytes(const Term& t) { return t.TextAt(11, 70, 9); }

bool MainScreenUp(Term& t) {
    return t.WaitFor([&] {
        return t.TextAt(1, 2, 4) == "File" && t.TextAt(22, 2, 9) == "Commands:" &&
               Location(t).size() > 0;
    });
}

// ---------------------------------------------------------------------------------------

TEST(BrowserScreen, WholeMainScreenOfASmallArchive) {
    Site site("small.arc");
    Term t(site.Opts("small"));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump(true);
    EXPECT_FALSE(t.CursorVisible());

    std::ifstream in(fs::path(ZK_SOURCE_DIR) / "tests/browser/golden/small_main.txt");
    ASSERT_TRUE(in) << "golden picture missing";
    std::vector<std::string> text(25), attrs(25);
    for (auto& line : text) std::getline(in, line);
    for (auto& line : attrs) std::getline(in, line);

    // The destination is the scratch folder: row 14 from column 62 shows its first 17
    // characters (in whatever case the destination settles on) and the "+" mark.
    const std::string dest = site.dir.string();
    ASSERT_GE(dest.size(), 18u);
    for (int c = 62; c <= 78; ++c) {
        char32_t got = t.CellChar(14, c);
        char want = dest[static_cast<size_t>(c - 62)];
        EXPECT_TRUE(got == static_cast<char32_t>(want) ||
                    got == static_cast<char32_t>(std::toupper(static_cast<unsigned char>(want))))
            << "row 14 col " << c;
    }

    std::ostringstream actualText, actualAttrs;
    int mismatches = 0;
    for (int r = 1; r <= 25; ++r) {
        std::string row = t.RowText(r);
        actualText << row << "\n";
        // Decode the expected row into code points.
        std::u32string want;
        const std::string& w = text[static_cast<size_t>(r - 1)];
        for (size_t i = 0; i < w.size();) {
            unsigned char b = static_cast<unsigned char>(w[i]);
            int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
            for (int k = 1; k < len; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(w[i + k]) & 0x3F);
            want += cp;
            i += static_cast<size_t>(len);
        }
        want.resize(80, U' ');
        for (int c = 1; c <= 80; ++c) {
            const char32_t ch = t.CellChar(r, c);
            const int attr = t.Attr(r, c);
            actualAttrs << LetterOf(attr);
            const char wantRole =
                attrs[static_cast<size_t>(r - 1)].size() >= static_cast<size_t>(c)
                    ? attrs[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]
                    : '?';
            if (r == 14 && c >= 62 && c <= 78) {  // checked above
                if (attr != kNormal) ++mismatches;
                continue;
            }
            if (r == 15 && c >= 67 && c <= 78) {  // the Free field: checked below
                continue;
            }
            if (ch != want[static_cast<size_t>(c - 1)] || LetterOf(attr) != wantRole) {
                ++mismatches;
                ADD_FAILURE() << "cell " << r << "," << c << ": got U+" << std::hex
                              << static_cast<uint32_t>(ch) << " '" << LetterOf(attr) << "', want U+"
                              << static_cast<uint32_t>(want[static_cast<size_t>(c - 1)]) << " '"
                              << wantRole << "'";
            }
        }
        actualAttrs << "\n";
    }
    EXPECT_EQ(mismatches, 0) << "actual picture:\n" << actualText.str() << actualAttrs.str();

    // Free: a figure right-aligned to column 78 in NormalColor; the blanks before it keep the
    // clear's colour.
    const std::string free = t.TextAt(15, 67, 12);
    EXPECT_TRUE(IsFreeFigure(free)) << free;
    const int first = 67 + static_cast<int>(free.find_first_not_of(' '));
    for (int c = 67; c <= 78; ++c)
        EXPECT_EQ(t.Attr(15, c), c < first ? 0x07 : kNormal) << "col " << c;

    // Waiting for a key with nothing changing writes nothing to the terminal.
    t.ClearOutput();
    t.PumpFor(300);
    EXPECT_EQ(t.Output(), "");
}

// ---------------------------------------------------------------------------------------

struct PageStep {
    std::vector<std::string> keys;
    int line, top;  // CurrentLine and the line on row 2 afterwards
};

struct PagingCase {
    const char* archive;
    int members;
    std::vector<PageStep> steps;
};

std::vector<std::string> Times(const std::string& key, int n) {
    return std::vector<std::string>(static_cast<size_t>(n), key);
}

std::string MemberName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "M%03d.TXT", i);
    return buf;
}

TEST(BrowserScreen, PagingTable) {
    const std::vector<PagingCase> cases = {
        {"list19.arc",
         19,
         {{Times("Down", 18), 19, 1},
          {{"Down"}, 19, 1},
          {{"Home"}, 1, 1},
          {{"PgDn"}, 19, 1},
          {{"PgUp"}, 1, 1},
          {{"End"}, 19, 1}}},
        {"list20.arc", 20, {{Times("Down", 19), 20, 2}, {Times("Up", 18), 2, 2}, {{"Up"}, 1, 1}}},
        // 38 lines after the bar's page a step of 18; with one less, the end.
        {"list57.arc", 57, {{{"PgDn"}, 19, 1}, {{"PgDn"}, 37, 19}, {{"PgDn"}, 57, 39}}},
        {"list56.arc",
         56,
         {{{"PgDn"}, 19, 1}, {{"PgDn"}, 56, 38}, {{"Home", "PgDn", "PgDn"}, 56, 38}}},
        {"list60.arc",
         60,
         {{{"PgDn"}, 19, 1},
          {{"PgDn"}, 37, 19},
          {{"PgDn"}, 60, 42},
          {{"Home", "PgDn", "PgDn"}, 37, 19},
          {Times("Up", 12), 25, 19},
          {{"PgUp"}, 19, 19},
          {{"PgUp"}, 1, 1},
          {{"PgDn", "PgDn"}, 37, 19},
          {Times("Down", 11), 48, 30},
          {{"PgUp"}, 30, 30},
          {{"PgUp"}, 12, 12},
          {{"End"}, 60, 42},
          {{"Left", "KP5", "Right", "KP+", "KP-", "Up"}, 59, 42}}},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.archive);
        std::string base = c.archive;
        base = base.substr(0, base.find('.'));
        Site site(c.archive);
        Term t(site.Opts(base));
        ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
        int stepNo = 0;
        for (const PageStep& s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++stepNo));
            for (const std::string& k : s.keys) t.SendKey(k);
            const int barRow = s.line - s.top + 2;
            ASSERT_TRUE(t.WaitFor([&] {
                return Location(t) == std::to_string(s.line) &&
                       t.TextAt(2, 2, 8) == MemberName(s.top) &&
                       t.TextAt(barRow, 2, 8) == MemberName(s.line) && t.Attr(barRow, 2) == kBar;
            })) << t.Dump(true);
            // The page is whole and only the bar row is in BarColor.
            const int shown = c.members < 19 ? c.members : 19;
            for (int row = 2; row < 2 + shown; ++row) {
                EXPECT_EQ(t.TextAt(row, 2, 8), MemberName(s.top + row - 2)) << "row " << row;
                EXPECT_EQ(t.Attr(row, 30), row == barRow ? kBar : kList) << "row " << row;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------

// small.arc holds CAF\x82.DOC (11 bytes), DATA.BIN (1500) and README.TXT (2190).
TEST(BrowserScreen, TaggingAndUntagging) {
    Site site("small.arc");
    Term t(site.Opts("small"));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    auto state = [&](const std::string& line, const std::string& files, const std::string& bytes) {
        return t.WaitFor([&] {
            return Location(t) == line && TaggedFiles(t) == files && TaggedBytes(t) == bytes;
        });
    };

    t.SendKey("T");  // line 1 tagged, bar to line 2
    ASSERT_TRUE(state("2", "        1", "       11")) << t.Dump();
    EXPECT_EQ(t.TextAt(2, 1, 1), kTagGlyph);
    EXPECT_EQ(t.Attr(2, 1), kList);
    EXPECT_EQ(t.Attr(3, 1), kBar);

    t.SendKey("u");  // line 2 is not tagged: only the bar moves
    ASSERT_TRUE(state("3", "        1", "       11")) << t.Dump();
    EXPECT_EQ(t.TextAt(3, 1, 1), " ");

    t.SendKey("Space");  // tags the last line; the bar stays on it, showing the mark
    ASSERT_TRUE(state("3", "        2", "    2,201")) << t.Dump();
    EXPECT_EQ(t.TextAt(4, 1, 1), kTagGlyph);
    EXPECT_EQ(t.Attr(4, 1), kBar);

    t.SendKey("Space");  // untags it: the bytes field is blanked before the smaller total
    ASSERT_TRUE(state("3", "        1", "       11")) << t.Dump();
    EXPECT_EQ(t.TextAt(4, 1, 1), " ");

    t.SendKey("Alt-T");  // all tagged, bar to the last line
    ASSERT_TRUE(state("3", "        3", "    3,701")) << t.Dump();
    for (int row = 2; row <= 4; ++row) EXPECT_EQ(t.TextAt(row, 1, 1), kTagGlyph) << row;

    // A second Alt-T does nothing, not even move the bar: Home, Alt-T, Down ends on line 2.
    t.SendKey("Home");
    t.SendKey("Alt-T");
    t.SendKey("Down");
    ASSERT_TRUE(state("2", "        3", "    3,701")) << t.Dump();

    t.SendKey("Alt-U");  // all untagged, bar home
    ASSERT_TRUE(state("1", "        0", "        0")) << t.Dump();
    for (int row = 2; row <= 4; ++row) EXPECT_EQ(t.TextAt(row, 1, 1), " ") << row;
    EXPECT_EQ(t.Attr(10, 78), kNormal);
    EXPECT_EQ(t.Attr(11, 78), kNormal);

    // Alt-U with none tagged does nothing: Down, Alt-U, Down ends on line 3.
    t.SendKey("Down");
    t.SendKey("Alt-U");
    t.SendKey("Down");
    ASSERT_TRUE(state("3", "        0", "        0")) << t.Dump();

    t.SendKey("Alt-T");  // allowed again after Alt-U
    ASSERT_TRUE(state("3", "        3", "    3,701")) << t.Dump();
}

// ---------------------------------------------------------------------------------------

const char* const kNormalRow23 =
    " PgUp,PgDn,Home,End,  T - Tag File     Space - Toggle tag   E - Extract file  ";
const char* const kAltRow23 =
    " T - Tag All Files     D - Change Dest Path   P - Print Arc titles to printer ";

bool NormalPanel(const Term& t) {
    return t.TextAt(22, 2, 13) == "Commands:    " && t.TextAt(23, 2, 78) == kNormalRow23;
}
bool AltPanel(const Term& t) {
    return t.TextAt(22, 2, 13) == "ALT Commands:" && t.TextAt(23, 2, 78) == kAltRow23;
}

TEST(BrowserScreen, AltPanelFollowsTheAltKeyWithKittyProtocol) {
    Site site("small.arc");
    Term t(site.Opts("small", /*kitty=*/true));
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();

    t.AltPress();
    ASSERT_TRUE(t.WaitFor([&] { return AltPanel(t); })) << t.Dump();
    EXPECT_EQ(t.Attr(22, 2), 0x1E);  // "ALT" in LabelColor
    EXPECT_EQ(t.Attr(22, 6), kNormal);
    t.PumpFor(200);  // held: it stays
    EXPECT_TRUE(AltPanel(t)) << t.Dump();

    t.AltRelease();
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();

    // Alt-T while Alt is held: the command runs and the ALT panel stays until the release.
    // (Only the T's own press and release: SendKey would wrap them in Alt's press and release.)
    t.AltPress();
    t.SendBytes("\x1b[116;3u\x1b[116;3:3u");
    ASSERT_TRUE(t.WaitFor([&] { return TaggedFiles(t) == "        3"; })) << t.Dump();
    EXPECT_TRUE(AltPanel(t)) << t.Dump();
    t.AltRelease();
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();
}

TEST(BrowserScreen, AltPanelWhileAnEscPrefixWaitsWithoutKitty) {
    Site site("small.arc");
    Options o = site.Opts("small");
    o.quietMs = 2;  // the prefix waits only tens of milliseconds
    Term t(o);
    ASSERT_TRUE(MainScreenUp(t)) << t.Dump();
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();

    t.SendBytes("\x1b");
    EXPECT_TRUE(t.WaitFor([&] { return AltPanel(t); }, 2000)) << t.Dump();
    // Esc alone then times out: the Alt prefix, whose panel stays; a second Esc ends it.
    t.PumpFor(200);
    EXPECT_TRUE(AltPanel(t)) << t.Dump();
    t.SendBytes("\x1b");
    ASSERT_TRUE(t.WaitFor([&] { return NormalPanel(t); })) << t.Dump();
    EXPECT_EQ(TaggedFiles(t), "        0");

    // Alt-T sent as Esc t works as Alt-T.
    t.SendKey("Alt-T");
    ASSERT_TRUE(t.WaitFor([&] { return TaggedFiles(t) == "        3" && NormalPanel(t); }))
        << t.Dump();
}

}  // namespace
