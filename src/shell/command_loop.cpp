#include "shell/command_loop.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "browser/find.h"
#include "browser/help_panels.h"
#include "browser/help_screen.h"
#include "browser/keymap.h"
#include "browser/main_screen.h"
#include "browser/navigation.h"
#include "browser/picker.h"
#include "catalog/catalog.h"
#include "core/state.h"
#include "extract/extract.h"
#include "platform/files.h"
#include "platform/io.h"
#include "platform/keycodes.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "print/print_titles.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "settings/config.h"
#include "settings/destination.h"
#include "shell/exit_dir.h"
#include "shell/nesting.h"
#include "version.h"

namespace zk {
namespace {

constexpr const char* kHelpText =
    "Zelkovan " ZK_VERSION_TEXT
    " - a full-screen shell for ARC archives\n"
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
    "Keys:\n";

// After the command loop's key list.
constexpr const char* kHelpTextAlt =
    "The Alt commands show while the Esc prefix waits, and while Alt is held where the\n"
    "terminal reports it (the kitty keyboard protocol).\n"
    "\n"
    "In the viewer:\n";

// After the viewer's key list.
constexpr const char* kHelpTextEnd =
    "\n"
    "In the archive list the bar moves as in the catalog, / finds an archive as it\n"
    "finds a member, Enter opens the archive, and Esc, F10 or Ctrl-C leaves; F1 or ?\n"
    "shows every key there too.\n"
    "\n"
    "Mouse: the wheel moves the bar; a click on a line moves the bar there, a double\n"
    "click extracts that member, a right click toggles its tag; a click on a command in\n"
    "the help panel runs it (\"ALT - More Commands\" shows the Alt commands). In the\n"
    "archive list a double click opens the archive; in the viewer the wheel goes a\n"
    "line on or back.\n"
    "\n"
    "xterm's eight-bit Alt (Alt-X sent as the character 0xF8, also through tmux and\n"
    "screen) counts as Alt in the catalog and the archive list. GNU screen holds a\n"
    "lone Esc back while the mouse is on: there type Esc with the letter, or set\n"
    "ZELKOVAN_MOUSE=0.\n"
    "\n"
    "ZELKOVAN_MOUSE=0: the mouse is left to the terminal (for its own text selection).\n"
    "ZELKOVAN_CWD_FILE: when set, the directory chosen at exit is written to that file.\n"
    "LPT1: where printed output goes (a file, or |command); unset, the lp spooler.\n"
    "\n"
    "Exit status: 0 after Alt-X (F10, Ctrl-C) and after leaving the archive list; 1\n"
    "after another ABORT line, when the processor is missing, or when standard input\n"
    "or output is not a terminal; after a \"Runtime error\" line, its number. More in\n"
    "zelkovan(1) and pkxarc(1).\n";

// A key list as --help shows it: the keys, and their text from column 37.
std::string KeyList(std::span<const KeyBinding> table) {
    constexpr size_t kTextColumn = 36;
    std::string text;
    for (const KeyHelpLine& line : KeyHelpLines(table)) {
        std::string keys = "  " + line.keys;
        keys.resize(std::max(kTextColumn, keys.size() + 1), ' ');
        for (size_t at = 0; at <= line.text.size();) {
            size_t end = std::min(line.text.find('\n', at), line.text.size());
            text += keys + line.text.substr(at, end - at) + "\n";
            keys.assign(kTextColumn, ' ');
            at = end + 1;
        }
    }
    return text;
}

// --help: the key lists between the texts before and after them.
std::string HelpText() {
    return kHelpText + KeyList(CommandKeys()) + kHelpTextAlt + KeyList(ViewerKeys()) + kHelpTextEnd;
}

constexpr int kHelpRows[] = {22, 24};

// The command loop's own state.
struct LoopState {
    // A lone Esc was read: the ALT panel shows, and the next key acts as its Alt form.
    bool altPrefix = false;
    // The last mouse report was a click that switched the help panel ("ALT - More
    // Commands"): what lies under the pointer now is another panel's command.
    bool clickSwitchedPanel = false;
};

LoopState Loop;

bool AltPanelShown() { return Loop.altPrefix || AltHeld(); }

void DrawHelpForAltState() {
    if (AltPanelShown())
        DrawAltHelp();
    else
        DrawCommandHelp();
}

// Turns the key after the Esc prefix into its Alt form, in KeyChar and KeyCode. False when
// Alt with that key has no command (Esc itself among them): the key then does nothing.
bool TakeAsAltKey() {
    uint8_t ch = Browse.KeyChar;
    if (ch != 0) {
        uint8_t code = platform::AltCodeOf(ch);
        if (code == 0) return false;
        Browse.KeyChar = 0;
        Browse.KeyCode = code;
        return true;
    }
    // An extended key already in its Alt form (Alt-X after the Esc) stays what it is; the
    // Alt forms of the cursor and function keys have codes of their own that no command uses.
    return platform::IsAltCode(Browse.KeyCode);
}

// Runs the command of the key in KeyChar and KeyCode (an extended key's code read already).
void RunCommand() {
    const KeyBinding* key = BindingOfKey(Browse.KeyChar, Browse.KeyCode);
    switch (key == nullptr ? Command::None : key->command) {
        case Command::OpenArchive:
            LeaveInnerArchives();
            Browse.ArchiveName = PickArchive("", "*.arc");
            ArchiveSetUp();
            return;
        case Command::Tag: TagLine(); break;
        case Command::Untag: UntagLine(); break;
        case Command::ToggleTag: ToggleTag(); break;
        case Command::Extract: ExtractCurrent(); return;
        case Command::TagAll:
            if (!Browse.AllTagged) TagAll();
            break;
        case Command::UntagAll: UntagAll(); break;
        case Command::ExtractTagged: ExtractTagged(); return;
        case Command::ChangeDestination:
            Dest.DestPath = CheckDestination(true);
            Browse.FilesExtracted = false;
            return;
        case Command::PrintCatalog: PrintCatalogTitles(); return;
        case Command::Exit: ExitSequence();
        case Command::Help: ShowProgramHelp(); return;
        case Command::Suspend: return;  // taken where the keys are read, everywhere
        case Command::BarUp:
        case Command::BarDown:
        case Command::BarPageUp:
        case Command::BarPageDown:
        case Command::BarHome:
        case Command::BarEnd: break;
        case Command::Find: FindInList(false); return;
        case Command::OpenInner: OpenInnerArchive(); return;
        case Command::Back: BackToOuterArchive(); return;
        case Command::AltPrefix:  // the loop's own
        case Command::None: return;
        default: return;  // the viewer's
    }
    // The movement keys, and the movement a tagging command leaves in KeyCode to follow it
    // (Down after a tag, End after tagging all).
    if (Browse.KeyChar == 0 && Browse.KeyCode >= platform::kHome &&
        Browse.KeyCode <= platform::kPgDn)
        MoveBar(Browse.KeyCode);
}

// Runs a key as if it had been read.
void RunKey(uint8_t ch, uint8_t code) {
    Browse.KeyChar = ch;
    Browse.KeyCode = code;
    RunCommand();
}

// A click on a catalog line brings the bar there. False off the lines.
bool BarToRow(int row, int col) {
    int steps = 0;
    if (!ClickSteps(row, col, steps)) return false;
    for (; steps > 0; --steps) MoveBar(platform::kDown);
    for (; steps < 0; ++steps) MoveBar(platform::kUp);
    return true;
}

// The mouse on the main screen, through the keys' own paths: the wheel is Up and Down, a
// click on a line moves the bar there, a double click is E and a right click Space on it, a
// click on a help panel command is its key. The Esc prefix ends with any report; a click on
// an ALT panel command then runs that command.
void MouseCommand(platform::MouseEvent m) {
    // Two quick clicks on a help panel command run it twice, except when the first switched
    // the panel: the second must not run what that put under the pointer (ALT, then "X -
    // Exit" in its place).
    const bool switched = Loop.clickSwitchedPanel;
    Loop.clickSwitchedPanel = false;
    if (m.kind == platform::MouseKind::Double && m.row >= kHelpRows[0] && m.row <= kHelpRows[1]) {
        if (switched) return;
        m.kind = platform::MouseKind::Left;
    }
    const bool altPanel = AltPanelShown();
    const bool hadPrefix = Loop.altPrefix;
    Loop.altPrefix = false;
    using platform::MouseKind;
    switch (m.kind) {
        case MouseKind::WheelUp:
        case MouseKind::WheelDown:
            for (int k = 0; k < kWheelLines; ++k)
                MoveBar(m.kind == MouseKind::WheelUp ? platform::kUp : platform::kDown);
            return;
        case MouseKind::Left: {
            const Command command = HelpCommandAt(m.row, m.col, altPanel);
            if (command == Command::AltPrefix) {
                Loop.altPrefix = !hadPrefix;
                Loop.clickSwitchedPanel = true;
                return;
            }
            if (const KeyBinding* key = BindingOfCommand(command)) {
                DrawHelpForAltState();
                return RunKey(key->ch, key->code);
            }
            BarToRow(m.row, m.col);
            return;
        }
        case MouseKind::Double:  // the first click brought the bar to the line
            if (BarToRow(m.row, m.col)) RunKey('E', 0);
            return;
        case MouseKind::Right:
            if (BarToRow(m.row, m.col)) RunKey(' ', 0);
            return;
        case MouseKind::None: return;
    }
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
        Browse.ArchiveFile =
            platform::ResolvePath(exactly(given) || !exactly(lower) ? given : lower);
    } else {
        Browse.ArchiveName = upper.substr(0, dot);
        Browse.ArchiveFile = platform::ResolvePath(typed);
    }
}

namespace {

// Reads the archive in Browse.ArchiveFile into the catalog and fills the status panel. A
// failure to read it ends the program through Abort, or, given failure, returns false with
// the message instead (the catalog and the screen then show what was read).
bool SetUpArchive(std::string_view displayName, std::string* failure) {
    ConWindow(1, 1, 59, 20);
    ConClrScr();
    ConWindow(1, 1, kCols, ScreenRowsInUse());
    Dest.DestPath = CheckDestination(false);
    for (auto& line : Catalog.Lines) line.clear();
    Browse.MemberCount = 0;
    Browse.TaggedCount = 0;
    Browse.TaggedBytes = 0;
    Browse.AllTagged = false;
    Browse.FilesExtracted = false;
    if (failure == nullptr) {
        ReadArchive();
    } else if (!ScanArchive(Browse.ArchiveFile, displayName, false, *failure)) {
        return false;
    }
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
    return true;
}

}  // namespace

void ArchiveSetUp() { SetUpArchive({}, nullptr); }

bool ArchiveSetUpOrFail(std::string_view displayName, std::string& failure) {
    return SetUpArchive(displayName, &failure);
}

void CommandLoop() {
    for (;;) {
        while (!KeyPressed()) {
            DrawHelpForAltState();
            WaitForInput();
        }
        Browse.KeyChar = ReadKey();
        Browse.KeyCode = 0;
        if (Browse.KeyChar == 0) Browse.KeyCode = ReadKey();
        if (const uint8_t alt = EightBitAltCode(); alt != 0 && Browse.KeyChar != 0) {
            Browse.KeyChar = 0;  // xterm's eight-bit Alt: "ô" is Alt-T
            Browse.KeyCode = alt;
        }
        if (Browse.KeyChar == 0 && LastMouse().kind != platform::MouseKind::None) {
            MouseCommand(LastMouse());
            continue;
        }
        Loop.clickSwitchedPanel = false;
        const KeyBinding* key = BindingOfKey(Browse.KeyChar, Browse.KeyCode);
        if (key != nullptr && (key->flags & kAnyTime) != 0) {
            Loop.altPrefix = false;
        } else if (Loop.altPrefix) {
            Loop.altPrefix = false;
            DrawHelpForAltState();  // the command runs under the command panel
            if (!TakeAsAltKey()) continue;
        } else if (key != nullptr && key->command == Command::AltPrefix) {
            Loop.altPrefix = true;
            continue;
        }
        RunCommand();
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
            if (Browse.KeyChar == platform::kCtrlC) Browse.KeyChar = 'N';
        }
        stay = Browse.KeyChar == 'Y' || Browse.KeyChar == 'y';
    }
    ConWindow(1, 1, kCols, ScreenRowsInUse());
    ConClrScr();
    ShowCursor();
    if (stay) LeaveUserIn(Dest.DestPath);
    EndProgram(0);
}

namespace {

// The screen is drawn on standard output and answered from standard input; with either one
// redirected (keys from /dev/null, the output into a file) no one could see or answer it,
// and the terminal would be left in the screen's colours. Say so and fail instead.
void RequireTerminal() {
    if (platform::TermCapabilities().isTty) return;
    static constexpr char kNoTerminal[] =
        "zelkovan: standard input and output must be a terminal\n";
    platform::WriteFully(2, kNoTerminal, sizeof kNoTerminal - 1);
    EndProgram(1);
}

}  // namespace

int ShellMain(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        platform::TermWrite(HelpText());
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        platform::TermWrite(std::string("zelkovan ") + kVersion + "\n");
        return 0;
    }
    // 1. Console, keyboard and screen.
    platform::TermStart();
    DetectDisplay();
    // 2. The start directory.
    Browse.StartDir = platform::CurrentDir();
    // 3, 4. Configuration.
    Config.ConfigPath.clear();
    FindConfigFile();
    if (!Config.ConfigPath.empty())
        ReadConfig(Config.ConfigPath);
    else
        SetDefaults();
    // 5.
    DetectDisplay();
    HideCursor();
    // 6. The archive.
    if (argc > 1) {
        ChooseArchiveFromParameter(argv[1]);
        if (!platform::PathExists(Browse.ArchiveFile)) Abort(Browse.ArchiveName + " not found...");
        RequireTerminal();
        DrawMainScreen();
    } else {
        RequireTerminal();
        Browse.ArchiveName = PickArchive("", "*.arc");
    }
    ArchiveSetUp();
    CommandLoop();
    return 0;
}

}  // namespace zk
