// The main screen: the frame and labels, the status panel and its fields, the message box,
// and the one whole-screen save buffer.
#include "browser/main_screen.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "catalog/catalog.h"
#include "core/state.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "screen/console.h"

namespace zk {

MainScreenState MainScreen;

namespace {

constexpr uint8_t kBlankFieldAttr = 0x00;  // black on black: the blanked destination field
constexpr uint8_t kOverflowAttr = 0x87;    // blinking light grey: the destination's "+" mark
constexpr const char* kCreditLine = "by Zelkovan";  // 11 characters
constexpr int kFreeFieldCol = 67;                   // Free field: columns 67 to 78
constexpr int kFreeFieldWidth = 12;
constexpr int kArchivePickerCol = 71;  // the picker's part of the Archive field

// Frame characters (code page 437).
constexpr char kDblTopLeft = '\xC9', kDblTopRight = '\xBB';
constexpr char kDblBottomLeft = '\xC8', kDblBottomRight = '\xBC';
constexpr char kDblHoriz = '\xCD', kDblVert = '\xBA';
constexpr char kDblTeeRight = '\xCC', kDblTeeLeft = '\xB9', kDblTeeUp = '\xCA';
constexpr char kSglTeeRight = '\xC7', kSglTeeLeft = '\xB6', kSglHoriz = '\xC4';

void PutChar(int row, int col, int attr, char ch) { PutString(row, col, attr, std::string(1, ch)); }

// Writes text so that its last character stands in column 78.
void PutEndingAt78(int row, int attr, std::string_view text) {
    PutString(row, 79 - static_cast<int>(text.size()), attr, text);
}

// A divider across the panel: left tee, run, right tee.
void PanelDivider(int row, char left, char run, char right) {
    uint8_t attr = Config.FrameColor;
    PutChar(row, 60, attr, left);
    PutString(row, 61, attr, std::string(19, run));
    PutChar(row, 80, attr, right);
}

void DrawFrame() {
    uint8_t attr = Config.FrameColor;
    // Status panel.
    PutChar(1, 60, attr, kDblTopLeft);
    PutString(1, 61, attr, std::string(19, kDblHoriz));
    PutChar(1, 80, attr, kDblTopRight);
    for (int row = 2; row <= 20; ++row) PutChar(row, 60, attr, kDblVert);
    for (int row = 2; row <= 24; ++row) PutChar(row, 80, attr, kDblVert);
    PanelDivider(3, kDblTeeRight, kDblHoriz, kDblTeeLeft);
    for (int row : {7, 12, 16, 18}) PanelDivider(row, kSglTeeRight, kSglHoriz, kSglTeeLeft);
    // Help area.
    PutChar(21, 1, attr, kDblTopLeft);
    PutString(21, 2, attr, std::string(78, kDblHoriz));
    PutChar(21, 60, attr, kDblTeeUp);
    PutChar(21, 80, attr, kDblTeeLeft);
    for (int row = 22; row <= 24; ++row) PutChar(row, 1, attr, kDblVert);
    PutChar(25, 1, attr, kDblBottomLeft);
    PutString(25, 2, attr, std::string(78, kDblHoriz));
    PutChar(25, 80, attr, kDblBottomRight);
}

void DrawLabels() {
    uint8_t label = Config.LabelColor;
    PutString(2, 63, label, std::string("Zelkovan - ") + kVersion);
    PutString(4, 62, label, "Archive:");
    PutString(5, 62, label, "Files:");
    PutString(6, 62, label, "Bytes:");
    PutString(8, 62, label, "Location:");
    PutString(9, 62, Config.NormalColor, "Tagged");
    PutString(10, 63, label, "Files:");
    PutString(11, 63, label, "Bytes:");
    PutString(13, 62, label, "Destination:");
    PutString(15, 62, label, "Free:");
    PutString(17, 62, label, "Processor:");
    PutString(19, 65, label, kCreditLine);
    PutString(20, 61, label, "Compiled: 17 Jun 88");
}

// Parses an optionally signed decimal integer after leading blanks; false when the rest of
// the text is not exactly that, or the value does not fit 64 bits.
bool ParseNumber(std::string_view text, int64_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

}  // namespace

std::string AddCommas(std::string_view numberText) {
    int64_t value = 0;
    if (!ParseNumber(numberText, value)) value = 0;
    std::string t = std::to_string(value);
    const size_t n = t.size();
    // At most two separators: before the last three characters, then before the three that
    // precede the first one.
    if (n >= 4) t.insert(t.size() - 3, 1, ',');
    if (n >= 7) t.insert(t.size() - 7, 1, ',');
    return t;
}

std::string ByteCountText(int64_t bytes, int width) {
    // -1 (the space cannot be had) and every count that fits are shown as bytes. A count of
    // ten digits or more would keep four digits together (1234,567,890), which reads as a
    // different number: such counts go to a unit instead, as does every count whose text
    // would not fit (a field never shows a number cut short).
    constexpr int64_t kTenDigits = 1000000000;
    std::string text = AddCommas(std::to_string(bytes));
    if (bytes < kTenDigits && static_cast<int>(text.size()) <= width) return text;
    static constexpr const char* kUnits[] = {" K", " M", " G", " T", " P", " E"};
    int64_t scaled = bytes;
    for (const char* unit : kUnits) {
        scaled /= 1024;
        text = AddCommas(std::to_string(scaled)) + unit;
        if (scaled < kTenDigits && static_cast<int>(text.size()) <= width) return text;
    }
    return text;  // unreachable for 64-bit values and widths of 7 or more
}

std::string FreeSpaceText(int64_t bytes) { return ByteCountText(bytes, kFreeFieldWidth); }

std::string ArchiveFieldText(std::string_view archiveName) {
    // The field may run left over its label to column 61, but never out of the panel.
    constexpr size_t kWidest = 78 - 61 + 1;
    return ClippedAtStart(platform::Utf8ToCp437(archiveName), kWidest);
}

std::string RightAligned(int64_t value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(value));
    return buf;
}

void DrawMainScreen() {
    FillBlock(1, 1, kRows, kCols, Console.textAttr, ' ');
    HideCursor();
    DrawFrame();
    DrawLabels();
    HideCursor();
}

void FillStatusPanel() {
    const uint8_t normal = Config.NormalColor;
    // The picker left the base name of its entry in columns 71 to 78; a shorter name must
    // not leave any of it standing.
    FillBlock(4, kArchivePickerCol, 1, 78 - kArchivePickerCol + 1, KeepAttr, ' ');
    PutEndingAt78(4, normal, ArchiveFieldText(Browse.ArchiveName));
    PutEndingAt78(5, normal, Browse.FilesText);
    PutEndingAt78(6, normal, Browse.BytesText);
    PutString(8, 76, normal, "  1");
    // The program's own file name tells the processors apart; its directories say nothing
    // (a /home/marcel/... path holds "ARCE").
    const std::string proc = platform::BaseName(Config.ProcessorPath);
    const char* procName = proc.find("ARCE") != std::string::npos     ? "ARCE"
                           : proc.find("PKXARC") != std::string::npos ? "PKXARC"
                                                                      : "EMPTY";
    PutString(17, 73, normal, procName);
    PutString(10, 72, normal, RightAligned(Browse.TaggedCount, 7));
    PutString(11, 71, normal, RightAligned(Browse.TaggedBytes, 8));
    PutString(1, 1, Config.HeadingColor, kCatalogHeading);
    const int firstPage = Browse.MemberCount < 19 ? Browse.MemberCount : 19;
    // Rows without a line are blank: the reader's progress lines must not outlive it when
    // the archive has no members.
    if (firstPage < 19) FillBlock(firstPage + 2, 1, 19 - firstPage, 59, Console.textAttr, ' ');
    for (int line = 1; line <= firstPage; ++line)
        PutString(line + 1, 1, Config.ListColor, Catalog.Lines[static_cast<size_t>(line)]);
    Browse.CurrentLine = 1;
    Browse.BarRow = 2;
    PutString(2, 1, Config.BarColor, Catalog.Lines[1]);
}

void ShowLocation() { PutString(8, 72, Config.NormalColor, RightAligned(Browse.CurrentLine, 7)); }

void ShowDestination(std::string_view shownPath, std::string_view hostPath) {
    const std::string shown = platform::Utf8ToCp437(shownPath);
    FillBlock(14, 61, 1, 19, kBlankFieldAttr, ' ');
    PutString(14, 62, Config.NormalColor, std::string_view(shown).substr(0, 18));
    if (shown.size() >= 18) {
        PutChar(14, 79, kOverflowAttr, '+');
        PutChar(14, 80, Config.FrameColor, kDblVert);
    }
    const int64_t freeBytes = platform::FreeSpace(hostPath);
    FillBlock(15, kFreeFieldCol, 1, kFreeFieldWidth, KeepAttr, ' ');
    PutEndingAt78(15, Config.NormalColor, FreeSpaceText(freeBytes));
}

void SaveScreen() { SaveBlock(1, 1, kRows, kCols, MainScreen.SavedScreen.data()); }

void RestoreScreen() { RestoreBlock(1, 1, kRows, kCols, MainScreen.SavedScreen.data()); }

void DrawMessageBox(std::string_view text) {
    const uint8_t box = Config.BoxColor;
    PutChar(10, 4, box, '\xD5');
    PutString(10, 5, box, std::string(71, kDblHoriz));
    PutChar(10, 76, box, '\xB8');
    for (int row = 11; row <= 12; ++row) {
        PutChar(row, 4, box, '\xB3');
        PutString(row, 5, box, std::string(71, ' '));
        PutChar(row, 76, box, '\xB3');
    }
    PutChar(13, 4, box, '\xD4');
    PutString(13, 5, box, std::string(71, kDblHoriz));
    PutChar(13, 76, box, '\xBE');
    PutString(11, 5, Config.NormalColor, text);
}

}  // namespace zk
