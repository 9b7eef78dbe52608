// The viewer: pages a text file on the screen, 23 lines at a time, and deletes it when the
// user has seen the end or pressed Esc.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zk {

// A DOS text file being read line by line: a carriage return, a carriage return and line
// feed, or a line feed alone ends a line; the text ends at the end of the file or at its first
// Ctrl-Z.
// The file is read in pieces as the pages are shown, so a member of any size takes the same
// memory; without a file, data holds the whole text.
struct ViewerText {
    std::string data;  // bytes read and not yet shown start at pos
    size_t pos = 0;
    int fd = -1;        // the file the rest comes from (owned by the caller)
    bool more = false;  // the file may hold more than data
    std::string path;   // for the run-time error report
};

constexpr size_t kViewerLineWidth = 79;

bool ViewerAtEnd(ViewerText& t);
// The next line: at most its first 79 characters, the rest of it skipped.
std::string ViewerReadLine(ViewerText& t);

// Shows the file at the host path and deletes it. The title shows that path. A file that
// cannot be opened ends the program through Abort. Returns with the cursor hidden and the
// console window on the whole screen; the screen still shows the viewer.
void ViewFile(std::string_view path);

}  // namespace zk
