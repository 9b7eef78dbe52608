#include "shell/nesting.h"

#include <memory>
#include <string>
#include <vector>

#include "arc/arc.h"
#include "browser/main_screen.h"
#include "browser/picker.h"
#include "catalog/catalog.h"
#include "core/state.h"
#include "extract/extract.h"
#include "platform/files.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "settings/destination.h"
#include "shell/command_loop.h"

namespace zk {

namespace {

// An archive that holds the one open now, as it was when that one was opened.
struct OuterArchive {
    BrowseState browse;
    std::unique_ptr<CatalogState> catalog;
    ScreenBuffer screen{};
    std::string dest;   // the destination then
    PrivateCopy inner;  // the file of the archive opened from it
};

// The archives around the one open now, the outermost first.
struct NestingState {
    std::vector<OuterArchive> outer;
};
NestingState Nesting;

constexpr size_t kBoxWidth = 71;

// The message in the box until a key is pressed; "Press any key" follows it, on the next row
// when the message fills the first. It is shown as the reader made it, as Abort would.
void ShowFailure(const std::string& shown) {
    SaveScreen();
    const std::string prompt = "Press any key";
    if (shown.size() + 1 + prompt.size() <= kBoxWidth) {
        DrawMessageBox(shown + " " + prompt);
    } else {
        DrawMessageBox(shown.substr(0, kBoxWidth));
        PutString(12, 5, Config.NormalColor, prompt);
    }
    ReadAnyKey();
    RestoreScreen();
}

// Back to the archive around the one open now, as it was, and its file removed. Files
// extracted inside count as extracted from it, as do its own unless the destination changed.
void CloseInnerArchive() {
    OuterArchive& o = Nesting.outer.back();
    const bool extractedInside = Browse.FilesExtracted;
    Browse = o.browse;
    Browse.FilesExtracted = extractedInside || (o.browse.FilesExtracted && Dest.DestPath == o.dest);
    Catalog = std::move(*o.catalog);
    RestoreBlock(1, 1, kRows, kCols, o.screen.data());
    const PrivateCopy inner = std::move(o.inner);
    Nesting.outer.pop_back();
    RemovePrivateCopy(inner);
}

}  // namespace

void OpenInnerArchive() {
    const int line = Browse.CurrentLine;
    if (line < 1 || line > Browse.MemberCount || line > kMaxLines) return;
    const size_t i = static_cast<size_t>(line);
    if (Catalog.IsDir[i] || !Catalog.PathPlain[i] || !arc::NamedLikeArchive(Catalog.Names[i]))
        return;

    OuterArchive o;
    SaveBlock(1, 1, kRows, kCols, o.screen.data());
    ConWindow(1, 1, kCols, ScreenRowsInUse());
    ConClrScr();
    ShowCursor();
    const bool extracted = ExtractToPrivateDir("zelkovan-inner-", "open", o.inner);
    HideCursor();
    RestoreBlock(1, 1, kRows, kCols, o.screen.data());
    if (!extracted) return;
    // The name it is shown by in messages and the progress line: its own, not the private
    // directory's path.
    const std::string shown = UpperCase(platform::BaseName(o.inner.member));
    if (!StartsWithArcHeader(o.inner.path)) {
        RemovePrivateCopy(o.inner);
        ShowFailure(shown + " is not an archive, or is out of sync.");
        return;
    }
    o.browse = Browse;
    o.catalog = std::make_unique<CatalogState>(Catalog);
    o.dest = Dest.DestPath;
    const std::string file = o.inner.path;
    Nesting.outer.push_back(std::move(o));

    Browse.ArchiveName = UpperCase(PickerBaseName(platform::BaseName(file)));
    Browse.ArchiveFile = file;
    // A fresh main screen, as a re-log draws one: no field of the outer archive stays.
    DrawMainScreen();
    std::string failure;
    if (!ArchiveSetUpOrFail(shown, failure)) {
        CloseInnerArchive();
        ShowFailure(failure);
    }
}

void BackToOuterArchive() {
    if (Nesting.outer.empty()) return;
    CloseInnerArchive();
    // The destination may have changed inside: its fields show it as it is.
    Dest.DestPath = CheckDestination(false);
}

void LeaveInnerArchives() {
    while (!Nesting.outer.empty()) {
        const PrivateCopy inner = std::move(Nesting.outer.back().inner);
        Nesting.outer.pop_back();
        RemovePrivateCopy(inner);
    }
}

}  // namespace zk
