// Where a member inside archive directories goes: its path from the directory names the walk
// gives it, each part checked as a plain file name, and the directories made as needed
// under the destination without following anything that leads out of it.
#pragma once
#include <string>
#include <vector>

#include "arc/arc.h"

namespace zk::processor {

// The member's path in the archive, parts joined by '/' (code page 437 bytes).
std::string MemberPath(const arc::MemberHeader& h);

// The paths of the directories that hold the member, outermost first ("A", "A/B", ...).
std::vector<std::string> EnclosingPaths(const arc::MemberHeader& h);

// True when every part of the path (directories and name) is a plain file name.
bool PlainPath(const arc::MemberHeader& h);

// Makes dest/d1/d2/... for the given parts (host names), one level at a time: a part that
// exists must be a real directory (a symbolic link is refused, whatever it points to).
// Sets dir to the directory's path; false with why set when it cannot be made.
bool MakeDirectories(const std::string& dest, const std::vector<std::string>& parts,
                     std::string& dir, std::string& why);

}  // namespace zk::processor
