// The archive picker: choose an archive from the current directory.
//
// The picker borrows the catalog storage and the list-view state: its lines go into
// Catalog.Lines, the real file name of each line into Catalog.Names (host bytes, never cut),
// and the bar moves with the catalog's own movement operations.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "browser/keymap.h"
#include "platform/files.h"

namespace zk {

// Width of a picker line and of its name column.
constexpr int kPickerLineWidth = 43;
constexpr int kPickerNameWidth = 13;
// Shown in column 13 of a line whose file name is too long for the name column.
constexpr char kPickerClipMark = '\xAF';  // »

struct PickerState {
    std::string Prefix;  // directory prefix the files were searched in, joined to each name
};
extern PickerState Picker;

// Lists the files matching prefix + pattern and returns the base name of the one chosen,
// upper case, setting ArchiveFile to the file itself. Ends the program through Abort when
// nothing matches or the user presses Esc.
std::string PickArchive(std::string_view prefix, std::string_view pattern);

// The picker's keys as the help screen lists them.
std::vector<KeyHelpLine> PickerKeyHelp();

// The 43-character line of a directory entry (code page 437).
std::string PickerLine(const platform::DirEntry& entry);

// The name without its last extension ("foo.bar.arc" gives "foo.bar"; a name whose only
// dot leads it, ".arc", stays whole).
std::string PickerBaseName(std::string_view name);

// Sorts lines 1 to MemberCount in byte order, each line's real name taking the place of its
// name column, and carries the names along.
void SortLines();

// The Archive field, the bar and the Location field for the line under the bar.
void ShowPickerBar();
void DrawPickerHelp();

}  // namespace zk
