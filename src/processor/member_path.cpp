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

}  // namespace zk::processor
