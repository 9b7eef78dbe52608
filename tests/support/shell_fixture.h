// Set-up for tests that run the real program on a pseudo-terminal: a scratch directory with
// a stand-in processor and a configuration of distinct colours, small ARC archives of stored
// members, and file time stamps.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "support.h"

namespace zk::test {

// One colour per role, all different, so a cell's attribute names its role. The prompt
// colour blinks, so the printer warning box must take the blink off its frame.
constexpr int kLabel = 0x1E, kList = 0x02, kNormal = 0x03, kBar = 0x4F, kHeading = 0x5A,
              kFrame = 0x06, kBox = 0x31, kPrompt = 0xF0;

struct Member {
    std::string name;  // at most 12 characters
    std::string data;
};

// The packed DOS date every test member carries: 17 Jun 1988.
constexpr uint16_t kMemberDate = kArcDate;

// An ARC archive of stored members (method 2) and its end marker.
inline std::string ArcBytes(const std::vector<Member>& members) {
    std::vector<ArcEntry> entries;
    for (const Member& m : members)
        entries.push_back({.name = m.name, .data = m.data, .date = kMemberDate});
    return ArcArchive(entries);
}

// n members F0001.TXT ..., member i holding i bytes.
inline std::vector<Member> NumberedMembers(int n) {
    std::vector<Member> members;
    for (int i = 1; i <= n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.TXT", i);
        members.push_back({name, std::string(static_cast<size_t>(i), 'x')});
    }
    return members;
}

// An archive of stored members M0001.TXT, M0002.TXT, ... holding these contents in turn, all
// dated 5 Mar 1991; the numbers go on modulo 10000, so that every name fits its field.
inline std::string NumberedArchive(const std::vector<std::string>& contents) {
    std::vector<ArcEntry> entries;
    unsigned i = 0;
    for (const std::string& body : contents) {
        char name[13] = {};
        std::snprintf(name, sizeof name, "M%04u.TXT", ++i % 10000u);
        entries.push_back({.name = name, .data = body, .date = (11 << 9) | (3 << 5) | 5});
    }
    return ArcArchive(entries);
}

// The same with members members, each holding body.
inline std::string NumberedArchive(int members, const std::string& body) {
    return NumberedArchive(std::vector<std::string>(static_cast<size_t>(members), body));
}

// Sets a file's modification time to the given UTC date and time (the program runs with
// TZ=UTC, so it shows the same).
inline void SetTime(const std::filesystem::path& path, int year, int month, int day, int hour,
                    int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    const time_t when = timegm(&t);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The real program started in cwd with args, on a terminal that speaks the kitty keyboard
// protocol when kitty is set, without the variables that would change what it shows or does
// (the colour hints, the configuration's name, the printer, the exit directory file, the
// mouse switch).
inline harness::Options ShellOptions(const std::filesystem::path& cwd,
                                     std::vector<std::string> args, bool kitty = false) {
    harness::Options o;
    o.argv = {ZK_BIN_DIR "/zelkovan"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = cwd.string();
    o.kitty = kitty;
    o.unset = {"COLORTERM", "NO_COLOR", "ZLK", "LPT1", "ZELKOVAN_CWD_FILE", "ZELKOVAN_MOUSE"};
    return o;
}

// The main screen is up: the command panel is drawn and the Location field shows line 1.
inline bool MainScreenUp(harness::Term& t) {
    return t.WaitFor(
        [&] { return t.TextAt(22, 2, 9) == "Commands:" && t.TextAt(8, 78, 1) == "1"; });
}

// What a terminal shows: the character and colours of every cell, row by row, and the cursor.
struct Shot {
    int rows = 0;
    std::vector<std::pair<char32_t, int>> cells;
    bool cursorVisible = false;
    bool operator==(const Shot&) const = default;
};

inline Shot Take(const harness::Term& t) {
    Shot s{t.Rows(), {}, t.CursorVisible()};
    for (int r = 1; r <= t.Rows(); ++r)
        for (int c = 1; c <= 80; ++c) s.cells.emplace_back(t.CellChar(r, c), t.Attr(r, c));
    return s;
}

// The cells of rows 1 to `rows` (of both pictures) where two pictures differ, "row,col " each;
// empty when they agree. With withoutFree, the value of the Free field (row 15, columns 61 to
// 79), which other programs change meanwhile, is left out.
inline std::string Differences(const Shot& a, const Shot& b, int rows, bool withoutFree = false) {
    std::string out;
    rows = std::min({rows, a.rows, b.rows});
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= 80; ++c) {
            if (withoutFree && r == 15 && c >= 61 && c <= 79) continue;
            const size_t i = static_cast<size_t>((r - 1) * 80 + c - 1);
            if (a.cells[i] != b.cells[i]) out += std::to_string(r) + "," + std::to_string(c) + " ";
        }
    return out;
}

// From the main screen: E, F (the member under the bar to a file), up to the prompt after
// the run.
inline bool ExtractToFile(harness::Term& t) {
    t.SendKey("e");
    if (!t.WaitForScreenContains("(S,P,F,ESC)")) return false;
    t.SendKey("f");
    return t.WaitForScreenContains("Press any key to return");
}

// ExtractToFile, any key back, then Alt-X up to the question whether to log to the last
// destination.
inline bool ExtractToFileThenAskToLeave(harness::Term& t) {
    if (!ExtractToFile(t)) return false;
    t.SendKey("x");
    if (!t.WaitForText(22, "Commands:")) return false;
    t.SendKey("Alt-X");
    return t.WaitForScreenContains("Log to the last directory");
}

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A stand-in for the archive processor: found in the current directory.
        WriteFile(dir / "pkxarc", "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(dir / "pkxarc", std::filesystem::perms::owner_all);
        char cnf[256];
        std::snprintf(cnf, sizeof cnf,
                      "\r\n2\r\n%s\r\n$%02X\r\n$%02X\r\n$%02X\r\n$%02X\r\n$%02X\r\n$%02X\r\n"
                      "$%02X\r\n$%02X\r\n",
                      dir.c_str(), kLabel, kList, kNormal, kBar, kHeading, kFrame, kBox, kPrompt);
        WriteFile(dir / "ZLK.CNF", cnf);
    }
    harness::Options Run(std::vector<std::string> args = {}) const {
        harness::Options o;
        o.argv = {ZK_BIN_DIR "/zelkovan"};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.cwd = dir.string();
        o.env["TZ"] = "UTC";
        o.unset = {"ZLK", "LPT1"};
        return o;
    }

    TempDir dir{"/tmp/zk-shell-"};
};

}  // namespace zk::test
