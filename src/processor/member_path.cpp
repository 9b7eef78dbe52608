#include "processor/member_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace zk::processor {

std::string MemberPath(const arc::MemberHeader& h) {
    std::string p;
    for (const std::string& d : h.dirs) p += d + "/";
    return p + h.name;
}

std::vector<std::string> EnclosingPaths(const arc::MemberHeader& h) {
    std::vector<std::string> out;
    std::string p;
    for (const std::string& d : h.dirs) {
        p += (p.empty() ? "" : "/") + d;
        out.push_back(p);
    }
    return out;
}

bool PlainPath(const arc::MemberHeader& h) {
    for (const std::string& d : h.dirs)
        if (!arc::IsPlainFileName(d)) return false;
    return arc::IsPlainFileName(h.name);
}

bool MakeDirectories(const std::string& dest, const std::vector<std::string>& parts,
                     std::string& dir, std::string& why) {
    dir = dest;
    for (const std::string& part : parts) {
        dir += "/" + part;
        struct stat st;
        if (lstat(dir.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                why = dir + " is in the way (not a directory)";
                return false;
            }
            continue;
        }
        if (errno != ENOENT || (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)) {
            why = "cannot make the directory " + dir + ": " + std::strerror(errno);
            return false;
        }
        // Made now, or by someone else just now: it must still be a real directory.
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            why = dir + " is in the way (not a directory)";
            return false;
        }
    }
    return true;
}

}  // namespace zk::processor
