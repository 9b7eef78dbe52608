#include "browser/help_screen.h"

#include <string_view>

#include "browser/picker.h"
#include "core/state.h"
#include "platform/keys.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace zk {

namespace {

// The box: rows 1 to 24, the whole width; two columns of text inside, the sections one
// under another (a title in the heading colour each), the first column and then the second.
constexpr int kTop = 1, kBottom = 24;
constexpr int kColumnLeft[] = {2, 42};
constexpr int kColumnWidth = 38;
constexpr int kIndent = 2;  // a text's further rows

constexpr char kHoriz = '\xCD', kVert = '\xB3';

// Where the next row of text goes.
struct Pen {
    int column = 0;  // 0 or 1
    int row = kTop + 1;
};

// Moves the pen to the next row; false when the box is full.
bool NextRow(Pen& pen) {
    if (++pen.row < kBottom) return true;
    if (pen.column == 1) return false;
    pen.column = 1;
    pen.row = kTop + 1;
    return true;
}

// The words of a text; its line breaks (made for --help's layout) are blanks here.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : text) {
        if (ch == ' ' || ch == '\n') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(ch);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// A word of a line's text and where it goes: the row from the line's first (0) and the
// column within the column of text.
struct Placed {
    int row, col;
    std::string word;
};

// A line's text flowed after its keys (two blanks between, the keys and the text having
// the same colour in the default configuration) to the column's width, each further row
// indented.
std::vector<Placed> Flow(const KeyHelpLine& line) {
    std::vector<Placed> placed;
    int row = 0, at = static_cast<int>(line.keys.size()) + 1;
    for (std::string& w : Words(line.text)) {
        const int len = static_cast<int>(w.size());
        if (at + 1 + len > kColumnWidth) {
            ++row;
            at = kIndent;
        } else {
            ++at;
        }
        placed.push_back({row, at, std::move(w)});
        at += len;
    }
    return placed;
}

// Writes a line at the pen; a line that would not fit in what is left of a column starts the
// next one. False when the box is full.
bool WriteLine(Pen& pen, const KeyHelpLine& line) {
    const std::vector<Placed> placed = Flow(line);
    const int rows = placed.empty() ? 1 : placed.back().row + 1;
    if (pen.row + rows > kBottom && pen.column == 0) {
        pen.column = 1;
        pen.row = kTop + 1;
    }
    if (pen.row + rows > kBottom) return false;
    const int left = kColumnLeft[pen.column];
    PutString(pen.row, left, Config.LabelColor, line.keys);
    const int first = pen.row;
    for (const Placed& p : placed)
        PutString(first + p.row, left + p.col, Config.NormalColor, p.word);
    for (int k = 0; k < rows; ++k) NextRow(pen);
    return true;
}

void DrawBox(std::string_view title, std::string_view foot) {
    const uint8_t box = Config.BoxColor;
    PutString(kTop, 1, box, "\xD5" + std::string(78, kHoriz) + "\xB8");
    for (int row = kTop + 1; row < kBottom; ++row)
        PutString(row, 1, box, kVert + std::string(78, ' ') + kVert);
    PutString(kBottom, 1, box, "\xD4" + std::string(78, kHoriz) + "\xBE");
    PutString(kTop, 41 - static_cast<int>(title.size()) / 2, Config.HeadingColor, title);
    PutString(kBottom, 41 - static_cast<int>(foot.size()) / 2, Config.NormalColor, foot);
}

// Waits for a key (an extended one taken whole) or a click; the wheel does not close.
void AwaitKeyOrClick() {
    for (;;) {
        if (ReadWholeKey() != 0) return;
        const platform::MouseKind kind = LastMouse().kind;
        if (kind != platform::MouseKind::WheelUp && kind != platform::MouseKind::WheelDown) return;
    }
}

}  // namespace

void ShowHelpScreen(const std::vector<HelpSection>& sections) {
    ScreenBuffer saved;
    SaveBlock(1, 1, kRows, kCols, saved.data());
    const bool cursorShown = Screen.cursorVisible;
    HideCursor();
    DrawBox(std::string(" Zelkovan ") + kVersion + " - keys ",
            " More in: man zelkovan. Any key or click closes this. ");
    Pen pen;
    for (const HelpSection& section : sections) {
        if (pen.row != kTop + 1) NextRow(pen);  // a blank row between sections
        // A title never stands alone at the foot of a column.
        if (pen.row + 1 >= kBottom - 1 && pen.column == 0) {
            pen.column = 1;
            pen.row = kTop + 1;
        }
        PutString(pen.row, kColumnLeft[pen.column], Config.HeadingColor, section.title);
        NextRow(pen);
        for (const KeyHelpLine& line : section.lines)
            if (!WriteLine(pen, line)) break;
    }
    AwaitKeyOrClick();
    RestoreBlock(1, 1, kRows, kCols, saved.data());
    if (cursorShown) ShowCursor();
}

void ShowProgramHelp() {
    // The command loop's keys, the mouse, the archive list's and the viewer's keys, each from
    // the table that runs them; made when the help is asked for, not at start.
    ShowHelpScreen({
        {"Commands", KeyHelpLines(CommandKeys(), true)},
        {"Mouse",
         {{"Wheel", "moves the bar (viewer: a line)"},
          {"Click", "moves the bar or runs a command"},
          {"Double click", "extracts the member (E)"},
          {"Right click", "toggles its tag (Space)"}}},
        {"Archive list", PickerKeyHelp()},
        {"Viewer", KeyHelpLines(ViewerKeys(), true)},
    });
}

}  // namespace zk
