#include "shell/command_loop.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "browser/help_panels.h"
#include "browser/main_screen.h"
#include "browser/navigation.h"
#include "browser/picker.h"
#include "catalog/catalog.h"
#include "extract/extract.h"
#include "platform/files.h"
#include "platform/keycodes.h"
#include "platform/terminal.h"
#include "print/print_titles.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "settings/config.h"
#include "settings/destination.h"
#include "shell/exit_dir.h"
#include "core/state.h"
#include "version.h"

namespace zk {
namespace {

constexpr const char* kHelpText =
    "Zelkovan " ZK_VERSION_TEXT " - a full-screen shell for ARC archives\n"
    "\n"
    "Usage: zelkovan [ARCHIVE]\n"
    "       zelkovan --help | --version\n"
    "\n"
    "ARCHIVE is an ARC archive; \".ARC\" is added when its name has no extension, and\n"
    "names are matched without regard to case. Without ARCHIVE the *.arc files of the\n"
    "current directory are offered to choose from.\n"
    "\n"
    "Configuration: the environment variable ZLK names the configuration file\n"
    "(ZLK=/path/to/zlk.cnf); without it ZLK.CNF in the current directory is read, and\n"
    "without that the built-in defaults apply. Its lines: 1 the processor's directory\n"
    "(empty: the current directory, beside zelkovan, then each PATH directory),\n"
    "2 the processor (1 = ARCE, anything else PKXARC), 3 the destination directory,\n"
    "4-11 the colours (label, list, normal, bar, heading, frame, box, prompt) as PC\n"
    "attributes in decimal or $hex. Lines starting with ';' are comments.\n"
    "\n"
    "Keys:\n"
    "  Up, Down, PgUp, PgDn, Home, End   move the bar\n"
    "  T / U / Space                     tag / untag / toggle the member under the bar\n"
    "  E                                 extract the member (screen, printer or file)\n"
    "  L                                 open another archive of the current directory\n"
    "  Alt-T / Alt-U                     tag all / untag all\n"
    "  Alt-E                             extract the tagged members\n"
    "  Alt-D                             change the destination directory\n"
    "  Alt-P                             print the catalog\n"
    "  Alt-X                             exit\n"
    "Hold Alt to see the Alt commands.\n"
    "\n"
    "ZELKOVAN_CWD_FILE: when set, the directory chosen at exit is written to that file.\n"
    "LPT1: where printed output goes (a file, or |command); unset, the lp spooler.\n"
    "\n"
    "Exit status: 0 after Alt-X; 1 after an ABORT line or when the processor is missing;\n"
    "after a \"Runtime error\" line, its number. More in zelkovan(1) and pkxarc(1).\n";

void DrawHelpForAltState() {
    if (AltHeld()) DrawAltHelp();
    else DrawCommandHelp();
}

}  // namespace

void ChooseArchiveFromParameter(std::string_view param) {
    // What is shown is upper case; the file is looked up as typed first, then without regard
    // to case, so of foo.arc and FOO.ARC the one the user named is opened.
    const std::string typed(param);
    const std::string upper = UpperCase(param);
    // Only the last path component can hold the extension: a dot in a directory name
    // (../v1.2/tools) is part of the directory.
    size_t slash = upper.rfind('/');
    size_t compStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = upper.find('.', compStart);
    auto exactly = [](const std::string& path) {
        const std::string host = platform::ResolvePath(path);
        return platform::BaseName(host) == platform::BaseName(path) && platform::PathExists(host);
    };
    if (dot == std::string::npos) {
        Browse.ArchiveName = upper;
        // The extension added is matched in either case; the typed part as it stands.
        const std::string lower = typed + ".arc";
        const std::string given = typed + ".ARC";
        Browse.ArchiveFile = platform::ResolvePath(exactly(given) || !exactly(lower) ? given : lower);
    } else {
        Browse.ArchiveName = upper.substr(0, dot);
        Browse.ArchiveFile = platform::ResolvePath(typed);
    }
}

void ArchiveSetUp() {
    ConWindow(1, 1, 59, 20);
    ConClrScr();
    ConWindow(1, 1, 80, 25);
    Dest.DestPath = CheckDestination(false);
    for (auto& line : Catalog.Lines) line.clear();
    Browse.MemberCount = 0;
    Browse.TaggedCount = 0;
    Browse.TaggedBytes = 0;
    Browse.AllTagged = false;
    Browse.FilesExtracted = false;
    ReadArchive();
    Browse.MemberCount = Catalog.MembersRead;
    Browse.FilesText = AddCommas(RightAligned(Catalog.MembersRead, 4)).substr(0, 4);
    // A total whose separated form is longer than the field goes to a unit, never cut.
    Browse.BytesText = ByteCountText(static_cast<int64_t>(Catalog.TotalLength), 9);
    FillStatusPanel();
    if (Catalog.MoreThanListed) {
        // The catalog holds 900 lines; say so rather than let the list look complete.
        SaveScreen();
        DrawMessageBox(std::string(kMoreThanListedText) + " Press any key");
        ReadAnyKey();
        RestoreScreen();
    }
}

void CommandLoop() {
    for (;;) {
        while (!KeyPressed()) {
            DrawHelpForAltState();
            WaitForInput();
        }
        Browse.KeyChar = ReadKey();
        Browse.KeyCode = 0;
        uint8_t& ch = Browse.KeyChar;
        if (ch == 'L' || ch == 'l') {
            Browse.ArchiveName = PickArchive("", "*.arc");
            ArchiveSetUp();
            continue;
        }
        if (ch == 'T' || ch == 't') TagLine();
        if (ch == 'U' || ch == 'u') UntagLine();
        if (ch == 'E' || ch == 'e') ExtractCurrent();
        if (ch == ' ') ToggleTag();
        if (ch != 0) continue;
        if (Browse.KeyCode == 0) Browse.KeyCode = ReadKey();
        uint8_t code = Browse.KeyCode;
        if (code == platform::AltLetter('P')) PrintCatalogTitles();
        if (Browse.KeyCode == platform::AltLetter('D')) {
            Dest.DestPath = CheckDestination(true);
            Browse.FilesExtracted = false;
        }
        if (Browse.KeyCode == platform::AltLetter('T') && !Browse.AllTagged) TagAll();
        if (Browse.KeyCode == platform::AltLetter('U')) UntagAll();
        if (Browse.KeyCode >= platform::kHome && Browse.KeyCode <= platform::kPgDn) MoveBar(Browse.KeyCode);
        if (Browse.KeyCode == platform::AltLetter('E')) ExtractTagged();
        if (Browse.KeyCode == platform::AltLetter('X')) ExitSequence();
    }
}

void ExitSequence() {
    bool stay = false;
    if (Dest.DestPath != Browse.StartDir && Browse.FilesExtracted) {
        Browse.KeyChar = 0;
        DrawMessageBox("Log to the last directory where extracted files were sent? (Y/N) ");
        while (Browse.KeyChar != 'Y' && Browse.KeyChar != 'y' && Browse.KeyChar != 'N' &&
               Browse.KeyChar != 'n') {
            // An extended key is read whole: its code is no answer (Alt-2 is 0 then 121, "y").
            Browse.KeyChar = ReadWholeKey();
        }
        stay = Browse.KeyChar == 'Y' || Browse.KeyChar == 'y';
    }
    ConWindow(1, 1, 80, 25);
    ConClrScr();
    ShowCursor();
    if (stay) LeaveUserIn(Dest.DestPath);
    EndProgram(0);
}

int ShellMain(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        platform::TermWrite(kHelpText);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        platform::TermWrite(std::string("zelkovan ") + kVersion + "\n");
        return 0;
    }
    // 1. Console, keyboard and screen.
    platform::TermStart();
    ConStart();
    DetectDisplay();
    // 2. The start directory.
    Browse.StartDir = platform::CurrentDir();
    // 3, 4. Configuration.
    Config.ConfigPath.clear();
    FindConfigFile();
    if (!Config.ConfigPath.empty()) ReadConfig(Config.ConfigPath);
    else SetDefaults();
    // 5.
    DetectDisplay();
    HideCursor();
    // 6. The archive.
    if (argc > 1) {
        ChooseArchiveFromParameter(argv[1]);
        if (!platform::PathExists(Browse.ArchiveFile)) Abort(Browse.ArchiveName + " not found...");
        DrawMainScreen();
    } else {
        Browse.ArchiveName = PickArchive("", "*.arc");
    }
    ArchiveSetUp();
    CommandLoop();
    return 0;
}

}  // namespace zk
