#include "settings/destination.h"

#include <cerrno>
#include <vector>

#include "browser/main_screen.h"
#include "core/state.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/io.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace zk {
namespace {

constexpr const char* kProbeName = "Files.$$$";
// The line input is not cut to the width of the box: a path is kept whole, the box shows
// what fits.
constexpr size_t kMaxTyped = 4096;
// Inner columns of the message box.
constexpr int kBoxLeft = 5, kBoxRight = 75;

// A path (host bytes) as the screen shows it in at most width columns: upper case, in code
// page 437, and when too long, a clip mark followed by its end.
std::string PathInBox(std::string_view path, size_t width) {
    return ClippedAtStart(platform::Utf8ToCp437(UpperCase(path)), width);
}

bool IsYes(uint8_t ch) { return ch == 'Y' || ch == 'y'; }

// Asks for a new destination in the message box; Enter alone keeps the current one.
std::string EnterDestination() {
    std::string& d = Dest.DestPath;
    DrawMessageBox("Enter destination: (or ENTER for ");
    const std::string shown = PathInBox(d, kBoxRight - 38);  // and ")" in the last column
    PutString(11, 38, Config.LabelColor, shown);
    PutString(11, 38 + static_cast<int>(shown.size()), Config.NormalColor, ")");
    ShowCursor();
    // The echo stays on the box's input row: a line longer than the row scrolls within it.
    ConWindow(kBoxLeft, 12, kBoxRight, 12);
    std::string line = ConReadLn(kMaxTyped);
    ConWindow(1, 1, kCols, ScreenRowsInUse());
    HideCursor();
    ConTextAttr(0x0F);
    return line.empty() ? d : line;
}

// Shows a question about the path in the message box, rings the bell and reads the answer.
uint8_t AskAboutPath(std::string_view question) {
    std::string& d = Dest.DestPath;
    DrawMessageBox(question);
    ConWrite("\a");
    PutString(12, kBoxLeft, Config.LabelColor, PathInBox(d, kBoxRight - kBoxLeft + 1));
    // A click or a turn of the wheel is no key: it answers nothing.
    for (;;) {
        const uint8_t k = ReadWholeKey();
        if (k != 0 || LastMouse().kind == platform::MouseKind::None) return k;
    }
}

// The dialog after a failed probe. Returns false when it settles on the start directory,
// which is then taken without a probe.
bool FailureDialog() {
    std::string& d = Dest.DestPath;
    if (IsYes(AskAboutPath("Unable to write to data path - Create a new one? (Y/N)"))) {
        // One level only: mkdir needs the parent to exist. The new directory gets the name
        // as the user gave it (normalised); only the screen shows it upper-cased.
        if (platform::MakeDir(platform::ResolvePath(d))) return true;
        if (IsYes(AskAboutPath("Unable to create data path - Enter a different one? (Y/N)"))) {
            d = EnterDestination();
            return true;
        }
        d = Browse.StartDir;
        return false;
    }
    d = EnterDestination();
    return true;
}

void ChangeDir(const std::string& dir) {
    const std::string host = platform::ResolvePath(dir);
    platform::ChangeDirOrStop(host, host);
}

}  // namespace

std::string NormaliseDestination(std::string_view candidate, std::string_view startDir,
                                 std::string_view home) {
    std::string d(candidate);
    if (d.empty()) d = startDir;
    if (d.size() > 1 && d.back() == '/') d.pop_back();
    if (!home.empty() && (d == "~" || d.starts_with("~/"))) d = std::string(home) + d.substr(1);
    if (d.empty() || d[0] != '/') {
        std::string base(startDir);
        d = (base == "/" ? base : base + "/") + d;
    }
    // Fold "." and ".." and empty components; ".." at the root stays at the root.
    std::vector<std::string_view> parts;
    std::string_view rest(d);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view comp = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(comp);
    }
    std::string out;
    for (std::string_view comp : parts) {
        out += '/';
        out += comp;
    }
    return out.empty() ? "/" : out;
}

bool ProbeDirectory(std::string_view dir) {
    std::string host = platform::ResolvePath(dir);
    if (host.empty()) return false;
    std::string base = host == "/" ? host : host + "/";
    std::string probe = base + kProbeName;
    int fd = platform::CreateExclusive(probe);
    // Someone's file of that name stays as it is; a fresh name proves the same thing.
    if (fd < 0 && errno == EEXIST) fd = platform::CreateUnique(probe);
    if (fd < 0) return false;
    platform::CloseOrStop(fd, probe, true);
    platform::EraseOrStop(probe, true);
    return true;
}

std::string CheckDestination(bool prompt) {
    std::string& d = Dest.DestPath;
    SaveScreen();
    if (prompt) d = EnterDestination();
    const std::string home = platform::HomeDir();
    for (;;) {
        d = NormaliseDestination(d, Browse.StartDir, home);
        if (ProbeDirectory(d)) break;
        if (!FailureDialog()) break;
    }
    RestoreScreen();
    // Kept as the host spells it, so that it compares equal to the start directory and
    // names the one directory it was proved on; shown in upper case. The free space is asked
    // of the host spelling: the upper-case one would have every directory on the way listed.
    d = platform::ResolvePath(d);
    ShowDestination(UpperCase(d), d);
    // Entering the directory proves it can be entered; the program itself stays in the
    // start directory, against which relative names are read.
    ChangeDir(d);
    ChangeDir(Browse.StartDir);
    return d;
}

}  // namespace zk
