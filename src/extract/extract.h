// Extracting members with the archive processor: the member under the bar to the screen,
// the printer or a file (key E), every tagged member to files (Alt-E), and a member into a
// private directory for the shell to open.
#pragma once
#include <string>
#include <string_view>

namespace zk {

void ExtractCurrent();
void ExtractTagged();

// A member extracted by the processor into a private directory of its own.
struct PrivateCopy {
    std::string dir;     // the private directory
    std::string member;  // the member's host name (its path inside archive directories)
    std::string path;    // the file
};
// Extracts the member under the bar, a plain file name, into a new private directory whose
// name starts with prefix, to view or to open (purpose, for the message when no directory
// can be made); the processor's output goes to the console. False when there is nothing to
// view or open: the reason stays on the screen until a key is pressed, and nothing is left.
bool ExtractToPrivateDir(std::string_view prefix, std::string_view purpose, PrivateCopy& copy);
// Erases the copy, the directories its path made and the private directory (with the
// automatic I/O error stop); the file itself may be gone already.
void RemovePrivateCopy(const PrivateCopy& copy);

}  // namespace zk
