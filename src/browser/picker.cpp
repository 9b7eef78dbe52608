// The archive picker: the files of the current directory that match the pattern, with their
// sizes and time stamps, sorted by name; the bar moves as it does in the catalog, Enter
// opens the file under it and Esc ends the program.
#include "browser/picker.h"

#include <cstdio>
#include <string>
#include <vector>

#include "browser/find.h"
#include "browser/help_screen.h"
#include "browser/main_screen.h"
#include "browser/navigation.h"
#include "catalog/catalog.h"
#include "core/state.h"
#include "platform/cp437.h"
#include "platform/keycodes.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace zk {

PickerState Picker;

namespace {

constexpr int kPageLines = 19;
constexpr int kSizeWidth = 11;
constexpr int kFieldWidth = 8;  // the Archive field, columns 71 to 78

constexpr const char* kNothingFound = "No archive files found on current drive\\directory...";
constexpr const char* kNothingSelected = "No Files selected...";

// "─── File ───  ── Size ──  ── Date / Time ──" with the single line character 0xC4.
const std::string kPickerHeading =
    "\xC4\xC4\xC4 File \xC4\xC4\xC4  \xC4\xC4 Size \xC4\xC4  \xC4\xC4 Date / Time \xC4\xC4";

constexpr const char* kMonths[12] = {" Jan ", " Feb ", " Mar ", " Apr ", " May ", " Jun ",
                                     " Jul ", " Aug ", " Sep ", " Oct ", " Nov ", " Dec "};

std::string& Line(int i) { return Catalog.Lines[static_cast<size_t>(i)]; }
std::string& Name(int i) { return Catalog.Names[static_cast<size_t>(i)]; }

std::string PadRight(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string PadLeft(std::string s, size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

// The name column: the name as shown, blank-filled to 13 columns. A name too long for it
// keeps its first 12 characters and the clip mark in column 13; the line's own name stays
// whole in Catalog.Names.
std::string NameColumn(std::string_view hostName) {
    std::string shown = platform::Utf8ToCp437(hostName);
    if (shown.size() > kPickerNameWidth - 1) {
        shown.resize(kPickerNameWidth - 1);
        shown += kPickerClipMark;
    }
    return PadRight(std::move(shown), kPickerNameWidth);
}

// The size with separators in 11 columns; a size whose separated form is wider is shown in
// whole K, M, G or T (units of 1024) that fit.
std::string SizeColumn(uint64_t size) {
    std::string text = AddCommas(std::to_string(size));
    static constexpr const char* kUnits[] = {" K", " M", " G", " T"};
    uint64_t scaled = size;
    for (const char* unit : kUnits) {
        if (text.size() <= kSizeWidth) break;
        scaled /= 1024;
        text = AddCommas(std::to_string(scaled)) + unit;
    }
    return PadLeft(std::move(text), kSizeWidth);
}

// Columns 38 to 43: the hour on the 12-hour clock, the minutes and "a" or "p". Hours 0 to
// 11 are before noon and 12 to 23 after; hour 0 and hour 12 are both shown as 12.
std::string TimeColumns(int hour, int minute) {
    const bool pm = hour >= 12;
    int shown = hour % 12;
    if (shown == 0) shown = 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d:%02d%c", shown, minute % 100, pm ? 'p' : 'a');
    return buf;
}

// The order of the sort: the real name blank-filled to the name column, then the rest of
// the line. For a name that fits its column this is the line itself.
std::string SortKey(int i) {
    std::string key = PadRight(Name(i), kPickerNameWidth);
    const std::string& line = Line(i);
    if (line.size() > kPickerNameWidth) key.append(line, kPickerNameWidth);
    return key;
}

}  // namespace

std::string PickerBaseName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string PickerLine(const platform::DirEntry& entry) {
    std::string line = NameColumn(entry.name);
    line += SizeColumn(entry.size);
    line += "  ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d", entry.day % 100);
    line += buf;
    line += entry.month >= 1 && entry.month <= 12 ? kMonths[entry.month - 1] : " ??? ";
    std::snprintf(buf, sizeof buf, "%02d", ((entry.year % 100) + 100) % 100);
    line += buf;
    line += "  ";
    line += TimeColumns(entry.hour, entry.minute);
    return line;
}

void SortLines() {
    const int n = Browse.MemberCount;
    int h = 1;
    while (h <= n) h = 3 * h + 1;
    do {
        h /= 3;
        for (int i = h + 1; i <= n; ++i) {
            std::string asideLine = std::move(Line(i));
            std::string asideName = std::move(Name(i));
            // The key of the line taken aside, built while it is out of the storage.
            std::string asideKey = PadRight(asideName, kPickerNameWidth);
            if (asideLine.size() > kPickerNameWidth) asideKey.append(asideLine, kPickerNameWidth);
            int j = i;
            while (j > h && SortKey(j - h) > asideKey) {
                Line(j) = std::move(Line(j - h));
                Name(j) = std::move(Name(j - h));
                j -= h;
            }
            Line(j) = std::move(asideLine);
            Name(j) = std::move(asideName);
        }
    } while (h > 1);
}

void ShowPickerBar() {
    std::string field = platform::Utf8ToCp437(PickerBaseName(Name(Browse.CurrentLine)));
    if (field.size() > kFieldWidth) {
        field.resize(kFieldWidth - 1);
        field += kPickerClipMark;
    }
    PutString(4, 71, Config.NormalColor, PadRight(std::move(field), kFieldWidth));
    PutString(Browse.BarRow, 1, Config.BarColor, Line(Browse.CurrentLine));
    ShowLocation();
}

void DrawPickerHelp() {
    const uint8_t label = Config.LabelColor;
    const uint8_t normal = Config.NormalColor;
    PutString(22, 2, label, "Commands:    ");
    PutString(24, 3, label, "\x18");
    PutString(24, 5, label, "\x19");
    PutString(24, 4, normal, ",");
    PutString(24, 6, normal, " - Bar Up/Down  ");
    PutString(23, 3, label, "PgUp");
    PutString(23, 8, label, "PgDn");
    PutString(23, 13, label, "Home");
    PutString(23, 18, label, "End ");
    for (int col : {7, 12, 17, 21}) PutString(23, col, normal, ",");
    PutString(23, 30, normal, "- Select File");
    PutString(23, 24, label, "ENTER");
    PutString(24, 28, normal, "- Return to DOS");
    PutString(24, 24, label, "ESC");
}

namespace {

// One movement of the bar, as the key with that code makes it.
void PickerMove(uint8_t code) {
    PutString(Browse.BarRow, 1, Config.ListColor, Line(Browse.CurrentLine));
    RunMovement(code);
    ShowPickerBar();
}

// The mouse in the picker: a click on a line brings the bar there, as in the catalog; the
// wheel moves it. True for a double click on a line: that file is chosen.
bool PickerMouse(const platform::MouseEvent& m) {
    using platform::MouseKind;
    if (m.kind == MouseKind::WheelUp || m.kind == MouseKind::WheelDown) {
        for (int k = 0; k < kWheelLines; ++k)
            PickerMove(m.kind == MouseKind::WheelUp ? platform::kUp : platform::kDown);
        return false;
    }
    if (m.kind != MouseKind::Left && m.kind != MouseKind::Double) return false;
    int steps = 0;
    if (!ClickSteps(m.row, m.col, steps)) return false;
    for (; steps > 0; --steps) PickerMove(platform::kDown);
    for (; steps < 0; ++steps) PickerMove(platform::kUp);
    return m.kind == MouseKind::Double;
}

}  // namespace

std::string PickArchive(std::string_view prefix, std::string_view pattern) {
    // The whole search runs before anything is drawn, so that with no match the screen
    // shows only the abort line.
    std::vector<platform::DirEntry> found =
        platform::SearchDir(std::string(prefix) + std::string(pattern), kMaxLines);
    if (found.empty()) Abort(kNothingFound);
    Picker.Prefix = std::string(prefix);

    DrawMainScreen();
    DrawPickerHelp();
    ConGotoXY(1, 1);
    ConWrite("Reading directory...");

    for (auto& line : Catalog.Lines) line.clear();
    for (auto& name : Catalog.Names) name.clear();
    Browse.MemberCount = 0;
    for (const platform::DirEntry& entry : found) {
        if (Browse.MemberCount >= kMaxLines) break;
        ++Browse.MemberCount;
        Line(Browse.MemberCount) = PickerLine(entry);
        Name(Browse.MemberCount) = entry.name;
    }
    SortLines();

    PutString(1, 1, Config.HeadingColor, kPickerHeading);
    const int firstPage = Browse.MemberCount < kPageLines ? Browse.MemberCount : kPageLines;
    for (int i = 1; i <= firstPage; ++i) PutString(i + 1, 1, Config.ListColor, Line(i));
    Browse.BarRow = 2;
    Browse.CurrentLine = 1;
    ShowPickerBar();

    // Each character of the key stream is taken on its own: the 0 before an extended code is
    // ignored and the code then moves the bar, so the letters with the same codes (G, H, I,
    // O, P, Q) move it too. F1 and F10 are told from ';' and 'D' by the 0 before them.
    bool extended = false;
    for (;;) {
        const uint8_t key = ReadKey();
        const bool code = extended;
        extended = key == 0 && !code;
        if (code && key == platform::kMouseCode && LastMouse().kind != platform::MouseKind::None) {
            if (PickerMouse(LastMouse())) {
                const std::string& name = Name(Browse.CurrentLine);
                Browse.ArchiveFile = Picker.Prefix + name;
                return UpperCase(PickerBaseName(name));
            }
            continue;
        }
        if (!code && EightBitAltCode() != 0) continue;  // an Alt key: none has a command here
        if ((code && key == platform::kF1) || (!code && key == '?')) {
            ShowProgramHelp();
        } else if (key >= platform::kHome && key <= platform::kPgDn) {
            PickerMove(key);
        } else if (key == '/') {
            FindInList(true);
        } else if (key == platform::kEnter) {
            const std::string& name = Name(Browse.CurrentLine);
            Browse.ArchiveFile = Picker.Prefix + name;
            return UpperCase(PickerBaseName(name));
        } else if (key == platform::kEsc || key == platform::kCtrlC ||
                   (code && key == platform::kF10)) {
            Abort(kNothingSelected, 0);  // the user's choice to leave, not a failure
        }
    }
}

std::vector<KeyHelpLine> PickerKeyHelp() {
    return {{"Up, Down, PgUp, PgDn, Home, End", "move"},
            {"Enter, double click", "open the archive"},
            {"/", "find an archive by name"},
            {"Esc, F10, Ctrl-C", "leave"}};
}

}  // namespace zk
