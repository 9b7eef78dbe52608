// The state every part of the shell shares: the browsing state, the configuration values,
// the destination path, and Abort, the one way a fatal condition ends the program.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "version.h"

namespace zk {

constexpr int kMaxLines = 900;

// The browsing state: reset whenever an archive is opened.
struct BrowseState {
    int MemberCount = 0;  // lines in the catalog (or in the picker's list)
    int CurrentLine = 1;  // line under the bar, from 1
    int BarRow = 2;       // screen row of the bar, 2 to 20
    int TaggedCount = 0;
    int64_t TaggedBytes = 0;
    std::string TaggedBytesText;
    bool AllTagged = false;
    bool FilesExtracted = false;
    uint8_t KeyChar = 0;      // character of the current key; 0 for an extended key
    uint8_t KeyCode = 0;      // extended code, or a follow-up movement code
    std::string StartDir;     // current directory at start (host path)
    std::string ArchiveName;  // open archive without extension, upper case (host bytes)
    std::string ArchiveFile;  // path of the archive file the reader opens
    std::string FilesText;    // member count as the status panel shows it
    std::string BytesText;    // total length as the status panel shows it
};

// Configuration values: set once at start-up.
struct ConfigState {
    std::string ConfigPath;
    std::string ProcessorDir;
    std::string ProcessorPath;
    // Where the processor was looked for when line 1 gives no directory: the current
    // directory, the shell's own directory, then each PATH directory. The report names them.
    std::vector<std::string> ProcessorPlaces;
    // The colour roles, as PC attributes. The configuration's table of roles gives each its
    // line in the file and its default, which start-up sets.
    uint8_t LabelColor = 0;
    uint8_t ListColor = 0;
    uint8_t NormalColor = 0;
    uint8_t BarColor = 0;
    uint8_t HeadingColor = 0;
    uint8_t FrameColor = 0;
    uint8_t BoxColor = 0;
    uint8_t PromptColor = 0;
};

// The destination directory for extracted members (host path).
struct DestinationState {
    std::string DestPath;
};

extern BrowseState Browse;
extern ConfigState Config;
extern DestinationState Dest;

// Gives the terminal back (the program's screen goes), writes "ABORT: " and the message as
// the last line on the normal screen and ends the program with the exit code: 1, the program
// did not do what it was asked, unless the user chose to leave (0).
[[noreturn]] void Abort(std::string_view message, int code = 1);

// Ends the program with exit code: the terminal is restored first.
[[noreturn]] void EndProgram(int code);

// a-z become A-Z; every other byte stays.
std::string UpperCase(std::string_view s);

// Code page 437 text cut to at most width (2 or more) characters: a longer one shows its end
// after the clip mark.
std::string ClippedAtStart(std::string text, size_t width);

}  // namespace zk
