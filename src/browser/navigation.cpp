// The list view: the selection bar, its six movements with their paging rules, and the
// tagging of lines with the tagged counters of the status panel.
//
// The page shows 19 lines on rows 2 to 20; the line on row r is CurrentLine + (r - BarRow).
// With more than 19 lines the page is always full; with 19 or fewer it shows lines 1 to
// MemberCount and never scrolls. Whenever the page changes, all 19 rows are rewritten.
#include "browser/navigation.h"

#include <cstdio>
#include <string>

#include "browser/main_screen.h"
#include "catalog/catalog.h"
#include "core/state.h"
#include "platform/keycodes.h"
#include "screen/screen.h"

namespace zk {

namespace {

constexpr int kPageLines = 19;
constexpr int kTopRow = 2;
constexpr int kBottomRow = 20;
constexpr int kLastColumn = 59;  // the list's lines end here; the status panel follows

std::string& Line(int i) { return Catalog.Lines[static_cast<size_t>(i)]; }

void WriteLine(int line, int row, int attr) {
    if (line < 1 || line > kMaxLines) return;
    PutString(row, 1, attr, Line(line));
}

// Lines first, first+1, ... on rows 2, 3, ... (count rows).
void WritePage(int first, int count) {
    for (int k = 0; k < count; ++k) WriteLine(first + k, kTopRow + k, Config.ListColor);
}

bool IsTagged(int line) {
    const std::string& s = Line(line);
    return !s.empty() && static_cast<uint8_t>(s[0]) == kTagMark;
}

bool IsUntagged(int line) {
    const std::string& s = Line(line);
    return !s.empty() && s[0] == ' ';
}

void SetMark(int line, char mark) {
    std::string& s = Line(line);
    if (!s.empty()) s[0] = mark;
}

// The member's length, as its header gives it. (Read back from columns 16 to 23 of the line
// it would lose the leading digits of a member of 100,000,000 bytes or more.)
int64_t LineLength(int line) {
    if (line < 1 || line > kMaxLines) return 0;
    return static_cast<int64_t>(Catalog.Lengths[static_cast<size_t>(line)]);
}

void SetFollowUp(uint8_t code) {
    Browse.KeyChar = 0;
    Browse.KeyCode = code;
}

void ShowTaggedCount() {
    PutString(10, 72, Config.NormalColor, RightAligned(Browse.TaggedCount, 7));
}

void ShowTaggedBytes() {
    // Shown as the Bytes field is: a total too wide for the field goes to K, M or G rather
    // than losing its last digits.
    Browse.TaggedBytesText = ByteCountText(Browse.TaggedBytes, 9);
    // Blank-filled to the field, so a shorter text leaves no digits of a longer one.
    const std::string& t = Browse.TaggedBytesText;
    PutString(11, 70, Config.NormalColor, std::string(9 - t.size(), ' ') + t);
}

void BlankTaggedBytes() { FillBlock(11, 70, 1, 9, KeepAttr, ' '); }

// The current line was just tagged (sign +1) or untagged (-1): show it with its new mark
// and bring the totals up to date.
void ShowTagTotals(int sign) {
    WriteLine(Browse.CurrentLine, Browse.BarRow, Config.NormalColor);
    ShowTaggedCount();
    Browse.TaggedBytes += sign * LineLength(Browse.CurrentLine);
    ShowTaggedBytes();
}

}  // namespace

void BarDown() {
    if (Browse.CurrentLine < Browse.MemberCount) {
        ++Browse.BarRow;
        ++Browse.CurrentLine;
    }
    if (Browse.BarRow == kBottomRow + 1) {
        WritePage(Browse.CurrentLine - (kPageLines - 1), kPageLines);
        Browse.BarRow = kBottomRow;
    }
}

void BarUp() {
    if (Browse.CurrentLine > 1) {
        --Browse.BarRow;
        --Browse.CurrentLine;
    }
    if (Browse.BarRow == kTopRow - 1) {
        WritePage(Browse.CurrentLine, kPageLines);
        Browse.BarRow = kTopRow;
    }
}

void BarHome() {
    WritePage(1, Browse.MemberCount < kPageLines ? Browse.MemberCount : kPageLines);
    Browse.CurrentLine = 1;
    Browse.BarRow = kTopRow;
}

void BarEnd() {
    const int count = Browse.MemberCount;
    if (count <= 0) return;
    if (count > kPageLines) {
        WritePage(count - (kPageLines - 1), kPageLines);
        Browse.BarRow = kBottomRow;
    } else {
        WritePage(1, count);
        Browse.BarRow = count + 1;
    }
    Browse.CurrentLine = count;
}

void BarPageDown() {
    const int count = Browse.MemberCount;
    if (count <= kPageLines) {
        if (count <= 0) return;
        Browse.CurrentLine = count;
        Browse.BarRow = count + 1;
    } else if (Browse.BarRow != kBottomRow) {
        Browse.CurrentLine += kBottomRow - Browse.BarRow;
        Browse.BarRow = kBottomRow;
    } else if (Browse.CurrentLine + 38 <= count) {
        // A page step of 18 only while at least 38 lines follow the current one.
        Browse.CurrentLine += kPageLines - 1;
        WritePage(Browse.CurrentLine - (kPageLines - 1), kPageLines);
    } else {
        WritePage(count - (kPageLines - 1), kPageLines);
        Browse.BarRow = kBottomRow;
        Browse.CurrentLine = count;
    }
}

void BarPageUp() {
    if (Browse.MemberCount <= kPageLines) {
        Browse.CurrentLine = 1;
    } else if (Browse.BarRow != kTopRow) {
        Browse.CurrentLine -= Browse.BarRow - kTopRow;
    } else if (Browse.CurrentLine >= kPageLines + 1) {
        Browse.CurrentLine -= kPageLines - 1;
        WritePage(Browse.CurrentLine, kPageLines);
    } else {
        Browse.CurrentLine = 1;
        WritePage(1, kPageLines);
    }
    Browse.BarRow = kTopRow;
}

void BarToLine(int line) {
    const int count = Browse.MemberCount;
    if (line < 1 || line > count) return;
    const int top = Browse.CurrentLine - (Browse.BarRow - kTopRow);
    const int shown = count < kPageLines ? count : kPageLines;
    if (line < top || line >= top + shown) {
        const int first = line <= count - (kPageLines - 1) ? line : count - (kPageLines - 1);
        WritePage(first, kPageLines);
        Browse.BarRow = kTopRow + (line - first);
    } else {
        Browse.BarRow = kTopRow + (line - top);
    }
    Browse.CurrentLine = line;
}

void RunMovement(uint8_t code) {
    switch (code) {
        case platform::kHome: BarHome(); break;
        case platform::kUp: BarUp(); break;
        case platform::kPgUp: BarPageUp(); break;
        case platform::kEnd: BarEnd(); break;
        case platform::kDown: BarDown(); break;
        case platform::kPgDn: BarPageDown(); break;
        default: break;  // gray minus to gray plus: the bar stays where it is
    }
}

bool ClickSteps(int row, int col, int& steps) {
    if (row < kTopRow || row > kBottomRow || col > kLastColumn) return false;
    const int line = Browse.CurrentLine + (row - Browse.BarRow);
    if (line < 1 || line > Browse.MemberCount) return false;
    steps = row - Browse.BarRow;
    return true;
}

void MoveBar(uint8_t code) {
    WriteLine(Browse.CurrentLine, Browse.BarRow, Config.ListColor);
    RunMovement(code);
    WriteLine(Browse.CurrentLine, Browse.BarRow, Config.BarColor);
    ShowLocation();
}

void TagLine() {
    if (Browse.MemberCount > 0 && IsUntagged(Browse.CurrentLine)) {
        ++Browse.TaggedCount;
        SetMark(Browse.CurrentLine, static_cast<char>(kTagMark));
        ShowTagTotals(+1);
    }
    SetFollowUp(platform::kDown);
}

void UntagLine() {
    Browse.AllTagged = false;
    if (Browse.MemberCount > 0 && IsTagged(Browse.CurrentLine)) {
        --Browse.TaggedCount;
        SetMark(Browse.CurrentLine, ' ');
        BlankTaggedBytes();
        ShowTagTotals(-1);
    }
    SetFollowUp(platform::kDown);
}

void ToggleTag() {
    if (Browse.MemberCount > 0 && IsTagged(Browse.CurrentLine))
        UntagLine();
    else
        TagLine();
}

void TagAll() {
    Browse.TaggedCount = 0;
    Browse.TaggedBytes = 0;
    BlankTaggedBytes();
    for (int line = 1; line <= Browse.MemberCount; ++line) {
        ++Browse.TaggedCount;
        SetMark(line, static_cast<char>(kTagMark));
        ShowTaggedCount();
        Browse.TaggedBytes += LineLength(line);
        ShowTaggedBytes();
        ScreenFlushThrottled();  // the two fields count up visibly on a long catalog
    }
    SetFollowUp(platform::kEnd);
    Browse.AllTagged = true;
}

void UntagAll() {
    if (Browse.TaggedCount <= 0) return;
    Browse.TaggedCount = 0;
    Browse.TaggedBytes = 0;
    for (int line = 1; line <= Browse.MemberCount; ++line) SetMark(line, ' ');
    PutString(10, 70, KeepAttr, "        0");
    PutString(11, 70, KeepAttr, "        0");
    SetFollowUp(platform::kHome);
    Browse.AllTagged = false;
}

}  // namespace zk
