#include "browser/find.h"

#include "browser/main_screen.h"
#include "browser/navigation.h"
#include "browser/picker.h"
#include "catalog/catalog.h"
#include "core/state.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace zk {

FindState ListFind;

namespace {

// The line input is not cut to the box: the box's row shows what fits, as the destination's.
constexpr size_t kMaxTyped = 255;
constexpr int kBoxLeft = 5, kBoxRight = 75;
constexpr size_t kBoxWidth = kBoxRight - kBoxLeft + 1;

bool NameMatches(std::string_view name, std::string_view text, bool pattern) {
    return pattern ? platform::DosMatch(text, name) : platform::HoldsIgnoringCase(name, text);
}

// "No member matches TEXT. Press any key", the text cut at its start to fit the box.
std::string NoMatchText(bool picker, std::string_view typed) {
    const std::string before = picker ? "No archive matches " : "No member matches ";
    const std::string after = ". Press any key";
    const size_t room = kBoxWidth - before.size() - after.size();
    return before + ClippedAtStart(platform::Utf8ToCp437(typed), room) + after;
}

// Asks for the text: false when the user cancelled.
bool AskFindText(std::string& typed) {
    DrawMessageBox("Find:");
    ShowCursor();
    ConWindow(kBoxLeft, 12, kBoxRight, 12);
    const bool given = ConReadLnOrCancel(kMaxTyped, typed);
    ConWindow(1, 1, kCols, ScreenRowsInUse());
    HideCursor();
    return given;
}

}  // namespace

bool LineMatches(int line, std::string_view typed, bool picker) {
    if (line < 1 || line > kMaxLines) return false;
    const size_t i = static_cast<size_t>(line);
    const bool pattern = typed.find_first_of("*?") != std::string_view::npos;
    // The archive list holds host names; the catalog the members' own bytes.
    if (picker) return NameMatches(Catalog.Names[i], typed, pattern);
    const std::string text = platform::Utf8ToCp437(typed);
    if (NameMatches(Catalog.Names[i], text, pattern)) return true;
    return !Catalog.IsDir[i] && !Catalog.Dirs[i].empty() &&
           NameMatches(CatalogPath(line), text, pattern);
}

int NextMatchingLine(std::string_view typed, bool picker) {
    const int count = Browse.MemberCount < kMaxLines ? Browse.MemberCount : kMaxLines;
    for (int k = 1; k <= count; ++k) {
        const int line = (Browse.CurrentLine - 1 + k) % count + 1;
        if (LineMatches(line, typed, picker)) return line;
    }
    return 0;
}

void FindInList(bool picker) {
    SaveScreen();
    std::string typed;
    const bool given = AskFindText(typed);
    RestoreScreen();
    if (!given) return;
    if (typed.empty()) typed = ListFind.last;
    if (typed.empty()) return;
    ListFind.last = typed;
    const int line = NextMatchingLine(typed, picker);
    if (line == 0) {
        SaveScreen();
        DrawMessageBox(NoMatchText(picker, typed));
        ReadAnyKey();
        RestoreScreen();
        return;
    }
    const std::string& old = Catalog.Lines[static_cast<size_t>(Browse.CurrentLine)];
    PutString(Browse.BarRow, 1, Config.ListColor, old);
    BarToLine(line);
    if (picker) return ShowPickerBar();
    PutString(Browse.BarRow, 1, Config.BarColor, Catalog.Lines[static_cast<size_t>(line)]);
    ShowLocation();
}

}  // namespace zk
