// A member's place inside archive directories: its path from the directory names the walk
// gives it, and each part checked as a plain file name.
#pragma once
#include <string>
#include <vector>

#include "arc/arc.h"

namespace zk::processor {

// The member's path in the archive, parts joined by '/' (code page 437 bytes).
std::string MemberPath(const arc::MemberHeader& h);

// The paths of the directories that hold the member, outermost first ("A", "A/B", ...).
std::vector<std::string> EnclosingPaths(const arc::MemberHeader& h);

// The member's own file name as written on the host (code page 437 bytes): a top-level
// file's '/' and '\' as '_'; the name as stored for a directory and inside one.
std::string HostName(const arc::MemberHeader& h);

// True when every part of the path (directories and the host name) is a plain file name.
bool PlainPath(const arc::MemberHeader& h);

}  // namespace zk::processor
