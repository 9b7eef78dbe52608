#include "processor/member_path.h"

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
        // The separator goes in only from the second part on: dirs {"A", "B"} give "A", then
        // "A/B".
        p += (p.empty() ? "" : "/") + d;
        out.push_back(p);
    }
    return out;
}

std::string HostName(const arc::MemberHeader& h) {
    // A directory's name becomes a path part: it keeps its '/' (and is refused for it).
    return h.dirs.empty() && !arc::IsDirectory(h) ? arc::TopLevelFileName(h.name) : h.name;
}

bool PlainPath(const arc::MemberHeader& h) {
    for (const std::string& d : h.dirs)
        if (!arc::IsPlainFileName(d)) return false;
    return arc::IsPlainFileName(HostName(h));
}

}  // namespace zk::processor
