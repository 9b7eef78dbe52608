// Printing the catalog titles: all, tagged or untagged lines, under the column heading, with
// a new page and the heading again after every 60th counted line and a form feed at the end.
#pragma once
#include <string>

namespace zk {

// The print state of one run of the command.
struct PrintState {
    bool PrintTagged = true;
    bool PrintUntagged = true;
    int LineCounter = 1;  // counts printed title lines, not heading lines; starts at 1
};
extern PrintState Print;

constexpr const char* kPrintUnderline = " ----            ------   ------      ----  -----    ----";

// The Alt-P command: asks which titles to print and prints them. Leaves the screen, the
// catalog and the counters as it found them.
void PrintCatalogTitles();

// The title line of catalog line i: a tagged line's column 1 becomes "*".
std::string TitleLine(int i);

// Prints catalog line i's title line, counts it, breaks the page after every 60th counted
// line and shows i as the record last printed.
void PrintTitleLine(int i);

}  // namespace zk
