// The viewer: pages a text file on the screen, a page being the rows between its heading and
// its prompt, forward and back, and deletes the file when the user has seen the end or left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// Where the lines of a text start, learnt as the text is read forward. Line 1 is noted, and
// then a line once 64 lines, or 64 KiB of the file and at least two lines, have passed since
// the last note. A line already passed is found again by reading on from the last note before
// it: at most 64 lines, or 64 KiB and one line, of the file. So going back never reads the
// text from its start again, and the notes take at most 8 bytes a line.
struct ViewerLineIndex {
    struct Mark {
        uint64_t line;    // from 1
        uint64_t offset;  // where that line starts in the file
    };
    std::vector<Mark> marks;  // in order of line
    uint64_t lines = 0;       // the lines whose start has been passed: 1 to lines can be found
    bool complete = false;    // the end of the text has been reached: lines is all of them
};

// A DOS text file being read line by line: a carriage return, a carriage return and line
// feed, or a line feed alone ends a line; the text ends at the end of the file or at its first
// Ctrl-Z.
// The file is read in pieces as the pages are shown, so a member of any size takes the same
// memory, bar the index; without a file, data holds the whole text.
struct ViewerText {
    std::string data;  // bytes of the file from offset base on; the next one is data[pos]
    uint64_t base = 0;
    size_t pos = 0;
    int fd = -1;        // the file the rest comes from (owned by the caller)
    bool more = false;  // the file may hold more than data
    std::string path;   // for the run-time error report
    uint64_t line = 1;  // the number of the line that starts at the position
    ViewerLineIndex index;
};

constexpr size_t kViewerLineWidth = 79;

bool ViewerAtEnd(ViewerText& t);
// The next line: at most its first 79 characters, the rest of it skipped.
std::string ViewerReadLine(ViewerText& t);
// Puts the position at the start of line n (from 1): true when the text has that line;
// otherwise the position is at the end of the text.
bool ViewerSeekLine(ViewerText& t, uint64_t n);
// The number of lines of the whole text (it is read to its end once).
uint64_t ViewerLineCount(ViewerText& t);

// Shows the file at the host path and deletes it. The title shows that path. A file that
// cannot be opened ends the program through Abort. Returns with the cursor hidden and the
// console window on the whole screen; the screen still shows the viewer.
void ViewFile(std::string_view path);

}  // namespace zk
