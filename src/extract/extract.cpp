#include "extract/extract.h"

#include <string>
#include <vector>

#include "arc/arc.h"
#include "browser/help_panels.h"
#include "browser/main_screen.h"
#include "catalog/catalog.h"
#include "core/state.h"
#include "extract/command_tail.h"
#include "extract/run_processor.h"
#include "extract/viewer.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/io.h"
#include "platform/keycodes.h"
#include "platform/runerror.h"
#include "print/printer_ready.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "settings/config.h"
#include "settings/destination.h"

namespace zk {

namespace {

// The processor is given the open archive's own file, as the host spells it: a name without
// extension, or in upper case, could find another file (FOO.ARC beside foo.arc).
std::string ArchiveArgument() { return platform::ResolvePath(Browse.ArchiveFile); }

constexpr const char* kReturnPrompt = "Press any key to return to Zelkovan...";
constexpr const char* kNotPlainName =
    "Member name is not a plain file name: nothing is run. Press any key";
constexpr const char* kNoMember = "There is no member to extract. Press any key";
constexpr const char* kNoViewDir = "A directory cannot be shown on the screen. Press any key";

// Reads one key, upper case. An extended key is read whole and answers nothing (0), so an
// arrow or Del never passes for the letter of its code (Down is 80, "P"; Del 83, "S").
uint8_t ReadChoiceKey() {
    const uint8_t k = ReadWholeKey();
    return (k >= 'a' && k <= 'z') ? static_cast<uint8_t>(k - 32) : k;
}

void PressAnyKeyToReturn() {
    ConWriteLn();
    ConWrite(kReturnPrompt);
    ReadAnyKey();
}

// A member name as the console shows it: control characters as "?".
std::string NameForConsole(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}

// Removing the view directory runs with the automatic I/O error stop, as erasing the viewed
// file does.
void RemoveViewDir(const std::string& dir) {
    if (const int err = platform::RemovePrivateDir(dir); err != 0)
        platform::RunErrorFromErrno("erasing " + dir, err);
}

// The directories that a member's path (inside archive directories) made in the view
// directory, innermost first; each must be empty by now.
void RemoveMemberDirs(const std::string& dir, std::string member) {
    for (size_t k; (k = member.rfind('/')) != std::string::npos;) {
        member.resize(k);
        const std::string d = platform::JoinPath(dir, member);
        if (const int err = platform::RemoveEmptyDir(d); err != 0)
            platform::RunErrorFromErrno("erasing " + d, err);
    }
}

void RunAndView() {
    PrivateCopy copy;
    if (!ExtractToPrivateDir("zelkovan-view-", "view", copy)) return;
    ViewFile(copy.path);  // erases the file when done
    RemovePrivateCopy(copy);
}

}  // namespace

void ExtractCurrent() {
    const std::string savedArchiveName = Browse.ArchiveName;
    bool toFile = false;
    SaveScreen();

    const int line = Browse.CurrentLine;
    const bool hasMember = line >= 1 && line <= Browse.MemberCount && line <= kMaxLines;
    if (!hasMember || !Catalog.PathPlain[static_cast<size_t>(line)]) {
        DrawMessageBox(hasMember ? kNotPlainName : kNoMember);
        ReadAnyKey();
        RestoreScreen();
        return;
    }

    // Only PKXARC prints; its own file name says which program it is, not its directories.
    const bool printerOffered =
        platform::BaseName(Config.ProcessorPath).find("PKXARC") != std::string::npos;
    DrawMessageBox(printerOffered ? "Extract file to Screen, Printer, File or ESC (S,P,F,ESC)"
                                  : "Extract file to Screen or File or ESC (S,F,ESC)");
    uint8_t choice = 0;
    while (choice == 0) {
        uint8_t k = ReadChoiceKey();
        if (k == platform::kEsc || k == platform::kCtrlC) {
            RestoreScreen();
            Browse.ArchiveName = savedArchiveName;
            return;
        }
        if (k == 'F') {
            toFile = true;
            choice = k;
        } else if (k == 'S') {
            choice = k;
        } else if (k == 'P' && printerOffered) {
            DrawMessageBox("Ready your printer, and press any key");
            const uint8_t answer = ReadAnyKey();
            if (answer == platform::kEsc || answer == platform::kCtrlC || !PrinterReady()) {
                RestoreScreen();
                Browse.ArchiveName = savedArchiveName;
                return;
            }
            choice = k;
        }
    }

    if (choice == 'S' && Catalog.IsDir[static_cast<size_t>(line)]) {
        DrawMessageBox(kNoViewDir);
        ReadAnyKey();
        RestoreScreen();
        Browse.ArchiveName = savedArchiveName;
        return;
    }

    ConWindow(1, 1, kCols, ScreenRowsInUse());
    ConClrScr();
    ShowCursor();
    if (choice == 'S') {
        RunAndView();
    } else {
        RunProcessor(MemberArguments(ProcessorHostPath(), ArchiveArgument(),
                                     MemberHostName(CatalogHostPath(line)), Dest.DestPath,
                                     choice == 'P'));
        PressAnyKeyToReturn();
    }
    HideCursor();
    RestoreScreen();
    Browse.ArchiveName = savedArchiveName;
    Dest.DestPath = CheckDestination(false);
    if (toFile) Browse.FilesExtracted = true;
}

bool ExtractToPrivateDir(std::string_view prefix, std::string_view purpose, PrivateCopy& copy) {
    // A private directory, so the member never lands beside the user's files.
    std::string why;
    copy.dir = platform::MakePrivateDir(prefix, &why);
    if (copy.dir.empty()) {
        ConWriteLn("Cannot make a directory to " + std::string(purpose) + " the member in.");
        ConWriteLn(platform::Utf8ToCp437Safe(why));
        PressAnyKeyToReturn();
        return false;
    }
    copy.member = MemberHostName(CatalogHostPath(Browse.CurrentLine));
    RunProcessor(
        MemberArguments(ProcessorHostPath(), ArchiveArgument(), copy.member, copy.dir, false));
    copy.path = platform::ResolvePath(platform::JoinPath(copy.dir, copy.member));
    if (!platform::PathExists(copy.path) || platform::IsDirectory(copy.path)) {
        // The processor wrote nothing (a damaged member, say): its reason stays on the
        // screen, and the user goes back to the archive.
        copy.path.clear();
        RemovePrivateCopy(copy);
        PressAnyKeyToReturn();
        return false;
    }
    return true;
}

void RemovePrivateCopy(const PrivateCopy& copy) {
    if (!copy.path.empty() && platform::PathExists(copy.path)) platform::EraseOrStop(copy.path);
    RemoveMemberDirs(copy.dir, copy.member);
    RemoveViewDir(copy.dir);
}

void ExtractTagged() {
    DrawCommandHelp();
    SaveScreen();
    ConWindow(1, 1, kCols, ScreenRowsInUse());
    ConClrScr();
    ShowCursor();
    const std::string program = ProcessorHostPath();
    if (Browse.TaggedCount > 0 && Browse.TaggedCount < Browse.MemberCount) {
        // The tagged members in catalog order, each once; a name that cannot be a file name
        // is left out and said so.
        std::vector<std::string> names;
        int remaining = Browse.TaggedCount;
        for (int i = 1; i <= Browse.MemberCount && i <= kMaxLines && remaining > 0; ++i) {
            const std::string& text = Catalog.Lines[static_cast<size_t>(i)];
            if (text.empty() || static_cast<uint8_t>(text[0]) != kTagMark) continue;
            --remaining;
            const std::string name = CatalogPath(i);
            if (Catalog.PathPlain[static_cast<size_t>(i)])
                names.push_back(MemberHostName(CatalogHostPath(i)));
            else
                ConWriteLn("Not a plain file name, not extracted: " + NameForConsole(name));
        }
        const int size = BatchSize(Browse.ArchiveName.size(), Dest.DestPath.size());
        const std::string archive = ArchiveArgument();
        for (const auto& batch : SplitBatches(names, size)) {
            RunProcessor(BatchArguments(program, archive, batch, Dest.DestPath));
            Browse.FilesExtracted = true;
        }
    } else if (Browse.TaggedCount == Browse.MemberCount) {
        Browse.FilesExtracted = true;
        RunProcessor(AllMembersArguments(program, ArchiveArgument(), Dest.DestPath));
    } else {
        ConWriteLn("No files selected.");
    }
    PressAnyKeyToReturn();
    HideCursor();
    RestoreScreen();
    Dest.DestPath = CheckDestination(false);
}

}  // namespace zk
