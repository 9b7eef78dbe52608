// The archive picker: choose an archive from the current directory.
#pragma once
#include <string>
#include <string_view>

namespace zk {

// Lists the files matching prefix + pattern and returns the base name of the one chosen,
// setting ArchiveFile to the file itself. Ends the program through Abort when nothing
// matches or the user presses Esc.
std::string PickArchive(std::string_view prefix, std::string_view pattern);

}  // namespace zk
