// Files, directories and paths on the host, with names matched as DOS matched them:
// without regard to the case of a-z.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zk::platform {

// Resolves each component of path to the host name that equals it exactly, else to one that
// equals it ignoring the case of a-z. Components that do not exist are kept as given, so
// the result can name a file about to be created.
std::string ResolvePath(std::string_view path);

// The names in one directory, listed once and then kept up to date by their user, so that
// many names can be matched against it ignoring case without listing it for each. An open
// hash table on the names folded to lower case; the names themselves one after another.
struct DirNames {
    std::string dir;
    int fd = -1;  // when set, the directory is listed through this descriptor, not by dir
    bool listed = false;
    std::string names;
    std::vector<std::pair<uint32_t, uint32_t>> spans;  // offset and length of each name
    std::vector<uint64_t> keys;                        // hash of the folded name, 0 for a free slot
    std::vector<uint32_t> slots;                       // the name's index in spans
};

// Starts a set for dir; the directory is listed on the first look-up that needs it.
void DirNamesBegin(DirNames& d, std::string dir);
// The same for the directory open at dirFd (any descriptor of it, O_PATH too), which must
// stay open until the set is listed; dir is only its name.
void DirNamesBeginAt(DirNames& d, int dirFd, std::string dir);
// Lists the directory, unless that was done already. Touches nothing but d, so it may run
// on a thread of its own while d is left alone elsewhere.
void DirNamesList(DirNames& d);
// The entry of the directory that equals name ignoring case, if one is known; else "".
std::string DirNamesMatch(DirNames& d, std::string_view name);
// Notes an entry made since the listing.
void DirNamesAdd(DirNames& d, std::string_view name);

// DOS wildcard match of a name against a pattern (* and ?), ignoring the case of a-z.
bool DosMatch(std::string_view pattern, std::string_view name);
// Whether text holds part anywhere, ignoring the case of a-z (an empty part is in any text).
bool HoldsIgnoringCase(std::string_view text, std::string_view part);

struct DirEntry {
    std::string name;  // host name, as the directory holds it
    std::string path;  // directory part joined with the name
    uint64_t size = 0;
    uint16_t dosDate = 0;  // packed DOS date of the modification time (local time)
    uint16_t dosTime = 0;  // packed DOS time
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;  // the same, unpacked
    bool isDir = false;
};

// Directory search: every entry (dot files and directories included) of the directory part
// of pattern whose name matches its last component, at most maxEntries, in directory order.
// An empty result is "no more files".
std::vector<DirEntry> SearchDir(std::string_view pattern, size_t maxEntries = SIZE_MAX);

// True when path names an existing entry of any kind (names matched ignoring case).
bool PathExists(std::string_view path);
// True when the directory holds an entry of that name (matched ignoring case), even a
// symbolic link that leads nowhere: what a directory search would list.
bool EntryExists(std::string_view path);
bool IsDirectory(std::string_view path);
// An existing regular file that this user may execute.
bool IsExecutableFile(std::string_view path);
// The first of paths that IsExecutableFile takes, or -1. The paths share one directory part
// (up to the last '/'), which is resolved once and listed at most once for them all.
int FirstExecutableFile(const std::vector<std::string>& paths);

// Space available to this user on the file system of path; -1 when it cannot be had.
int64_t FreeSpace(std::string_view path);

// The current directory; the directory holding the running program.
std::string CurrentDir();
std::string ProgramDir();
// The directories of the PATH environment variable, in order; empty entries are left out.
std::vector<std::string> PathDirs();

// The path of name in the directory dir, with one slash between them whether or not dir
// ends with one ("/" + "A" is "/A"); name alone when dir is empty.
std::string JoinPath(std::string_view dir, std::string_view name);

// Directory part of a path ("" when it has none) and its last component.
std::string DirName(std::string_view path);
std::string BaseName(std::string_view path);

}  // namespace zk::platform
