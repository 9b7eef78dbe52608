// Leaving the user in a directory when the program ends. A program cannot change its parent
// shell's directory, so the directory is written to the file named by ZELKOVAN_CWD_FILE
// (a shell function then changes into it), or else named on the last line printed.
#pragma once
#include <string_view>

namespace zk {

// Restores the terminal and hands the directory on; the caller then ends the program.
void LeaveUserIn(std::string_view dir);

}  // namespace zk
