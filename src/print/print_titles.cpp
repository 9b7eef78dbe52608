// Printing the catalog titles on the printer: the heading and its underline, the chosen
// lines with "*" for the tagged ones, CR LF line ends, a form feed and the heading again
// after every 60th counted line, and a form feed at the end.
#include "print/print_titles.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "browser/main_screen.h"
#include "catalog/catalog.h"
#include "core/state.h"
#include "platform/keycodes.h"
#include "platform/printer.h"
#include "platform/terminal.h"
#include "print/printer_ready.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace zk {

PrintState Print;

namespace {

constexpr int kPageLength = 60;
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kFormFeed = "\f";

void WaitForEsc() {
    for (uint8_t key = 0; key != platform::kEsc && key != platform::kCtrlC;) key = ReadWholeKey();
}

// Writes to the printer; a printer that takes nothing just now returns as soon as a key is
// waiting, so that the loop below can stop the printing.
void ToPrinter(std::string_view bytes) { platform::PrinterWrite(bytes, platform::TermInputFd()); }

void PrintAsLine(std::string_view text) {
    // The box shows the record last printed: when the printer is about to make us wait, what
    // changed since the last (rate-limited) flush goes on the screen first, so the count does
    // not stand still at an old line for as long as the printer takes.
    if (platform::PrinterWouldWait()) ScreenFlush();
    std::string out(text);
    out += kLineEnd;
    ToPrinter(out);
}

void PrintHeadings() {
    PrintAsLine(kCatalogHeading);
    PrintAsLine(kPrintUnderline);
}

// The choice of titles: T, U, A (either case) or Esc, all other keys ignored.
uint8_t ReadChoice() {
    for (;;) {
        uint8_t key = ReadWholeKey();
        if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 32);
        if (key == platform::kCtrlC) key = platform::kEsc;
        if (key == 'T' || key == 'U' || key == 'A' || key == platform::kEsc) return key;
    }
}

void ShowError(std::string_view text) {
    ConWrite("\a");
    DrawMessageBox(text);
    WaitForEsc();
    RestoreScreen();
}

// Ends the job: its command's input is closed, so what was sent is printed, and a command
// that ends with a failure within the short wait is reported rather than taken for success.
void EndJob(bool abort) {
    if (platform::PrinterEndJob(abort, platform::TermInputFd()) ==
        platform::JobEnd::CommandFailed) {
        ShowError("Error - the printer command failed. Press ESC");
        return;
    }
    RestoreScreen();
}

}  // namespace

std::string TitleLine(int i) {
    std::string line = Catalog.Lines[static_cast<size_t>(i)];
    if (!line.empty() && line[0] != ' ') line[0] = '*';
    return line;
}

void PrintTitleLine(int i) {
    PrintAsLine(TitleLine(i));
    ++Print.LineCounter;
    if (Print.LineCounter % kPageLength == 0) {
        ToPrinter(kFormFeed);
        PrintHeadings();
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d", i);
    PutString(12, 22, Config.NormalColor, buf);
}

void PrintCatalogTitles() {
    Print = PrintState{};
    SaveScreen();
    DrawMessageBox("Select type of file titles to send to printer:");
    PutString(12, 7, Config.NormalColor,
              "- Tagged files /   - Untagged files /   - All files /     - Abort");
    PutString(12, 5, Config.LabelColor, "T");
    PutString(12, 24, Config.LabelColor, "U");
    PutString(12, 45, Config.LabelColor, "A");
    PutString(12, 61, Config.LabelColor, "ESC");

    const uint8_t choice = ReadChoice();
    if (choice == platform::kEsc) {
        RestoreScreen();
        return;
    }
    if (choice == 'U') Print.PrintTagged = false;
    if (choice == 'T') Print.PrintUntagged = false;

    if (choice == 'T' && Browse.TaggedCount == 0) {
        ShowError("Error - No tagged files to print. Press ESC");
        return;
    }
    if (choice == 'U' && Browse.TaggedCount == Browse.MemberCount) {
        ShowError("Error - No untagged files to print. Press ESC");
        return;
    }

    DrawMessageBox("Line up paper and press ENTER, or any other key to abort.");
    if (ReadWholeKey() != platform::kEnter) {
        RestoreScreen();
        return;
    }
    if (!PrinterReady()) {
        RestoreScreen();
        return;
    }

    DrawMessageBox("Printing...Press any key to abort");
    PutString(12, 5, Config.LabelColor, "Printing record:");
    PrintHeadings();
    for (int i = 1; i <= Browse.MemberCount; ++i) {
        // A key stops the printing; it is left for the command loop to read, except Esc and
        // Ctrl-C, which only stop it (there they would be the Alt prefix and the exit).
        if (KeyPressed()) {
            const uint8_t key = Console.keys.front().ch;
            if (key == platform::kEsc || key == platform::kCtrlC) ReadKey();
            ScreenFlush();
            EndJob(true);
            return;
        }
        const std::string& line = Catalog.Lines[static_cast<size_t>(i)];
        const bool tagged = !line.empty() && line[0] != ' ';
        if ((tagged && Print.PrintTagged) || (!tagged && Print.PrintUntagged)) PrintTitleLine(i);
        ScreenFlushThrottled();
    }
    ToPrinter(kFormFeed);
    // Handing the job over may take a while (a spooler command runs until it has it all):
    // meanwhile the box shows the record last printed.
    ScreenFlush();
    EndJob(false);
}

}  // namespace zk
