/*
 * Finds host files for paths typed in a different letter case, and answers questions about them.
 * ResolvePath walks a path from left to right and has MatchInDir find the host's spelling of each
 * name inside the part already resolved; the checks on single paths, the free-space query and
 * SearchDir all start from its result. Where many names fall in one directory, a DirNames table
 * lists it once, on the first look-up, and answers from memory, as FirstExecutableFile does.
 * Folding touches only the bytes A to Z, so any other byte must match exactly.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/runerror.h"

namespace zk::platform {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string FoldCase(std::string_view name) {
    std::string f(name);
    for (char& c : f) c = LowerAscii(c);
    return f;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The entry of dir whose name equals name, exactly if there is one, else ignoring case.
std::string MatchInDir(const std::string& dir, std::string_view name) {
    // Every form of probe ends with name, so the lower-case try can overwrite just the tail.
    std::string probe = dir.empty() ? std::string(name) : dir + "/" + std::string(name);
    if (dir == "/") probe = "/" + std::string(name);
    struct stat st;
    // lstat, not stat: a symbolic link counts as an entry even if its target is gone.
    if (lstat(probe.c_str(), &st) == 0) return std::string(name);
    // Names typed the DOS way are mostly in upper case and host names mostly in lower case:
    // that spelling is looked up before the directory is listed.
    const std::string lower = FoldCase(name);
    if (lower != name) {
        probe.replace(probe.size() - name.size(), name.size(), lower);
        if (lstat(probe.c_str(), &st) == 0) return lower;
    }
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    // A directory that cannot be listed leaves the name as given, the same result as no match.
    if (!d) return std::string(name);
    std::string found(name);
    while (dirent* e = readdir(d)) {
        if (EqualsIgnoringCase(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

// Fills both the plain and the packed fields from local time. For 2024-03-15 13:45:30 the date is
// 44 << 9 | 3 << 5 | 15 = 22639 and the time is 13 << 11 | 45 << 5 | 15 = 28079.
void FillTimes(DirEntry& e, time_t mtime) {
    struct tm tmv;
    localtime_r(&mtime, &tmv);
    e.year = tmv.tm_year + 1900;
    e.month = tmv.tm_mon + 1;
    e.day = tmv.tm_mday;
    e.hour = tmv.tm_hour;
    e.minute = tmv.tm_min;
    // The packed year has seven bits, 1980 to 2107. Years outside are clamped in dosDate alone;
    // e.year keeps the real one.
    int y = e.year < 1980 ? 0 : e.year - 1980;
    if (y > 127) y = 127;
    e.dosDate = static_cast<uint16_t>((y << 9) | (e.month << 5) | e.day);
    // Seconds are stored in units of two, as only five bits are left for them; an odd second is
    // rounded down.
    e.dosTime = static_cast<uint16_t>((e.hour << 11) | (e.minute << 5) | (tmv.tm_sec / 2));
}

}  // namespace

namespace {

uint64_t FoldedHash(std::string_view name) {
    uint64_t h = 1469598103934665603ull;
    for (char c : name) h = (h ^ static_cast<uint8_t>(LowerAscii(c))) * 1099511628211ull;
    // 0 marks a free slot in keys, so no name may hash to it.
    return h ? h : 1;
}

// The view points into d.names and is good only until the next Insert, which may move that string.
std::string_view NameAt(const DirNames& d, uint32_t i) {
    return std::string_view(d.names).substr(d.spans[i].first, d.spans[i].second);
}

// The slot of the name equal to name ignoring case, or the free slot where it would go.
size_t FindSlot(const DirNames& d, uint64_t h, std::string_view name) {
    // The mask works because the table size is a power of two. It must not be 0: Insert grows the
    // table first and DirNamesMatch tests for an empty one. At least half the slots stay free, so
    // the probing always ends.
    const size_t mask = d.keys.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        if (d.keys[i] == 0 || (d.keys[i] == h && EqualsIgnoringCase(NameAt(d, d.slots[i]), name)))
            return i;
    }
}

void Insert(DirNames& d, std::string_view name) {
    // Keeps the table at most half full. It starts with 64 slots, which take 32 names; for the
    // 33rd, 33 * 2 = 66 exceeds 64 and it grows to 128.
    if ((d.spans.size() + 1) * 2 > d.keys.size()) {
        // Twice the size, every name placed again by its hash (the names are all different).
        std::vector<uint64_t> keys(std::max<size_t>(64, d.keys.size() * 2), 0);
        std::vector<uint32_t> slots(keys.size(), 0);
        const size_t mask = keys.size() - 1;
        for (size_t j = 0; j < d.keys.size(); ++j) {
            if (d.keys[j] == 0) continue;
            // The stored hash is enough to place a name again; since the names all differ, the
            // first free slot will do and no text is compared.
            size_t i = d.keys[j] & mask;
            while (keys[i] != 0) i = (i + 1) & mask;
            keys[i] = d.keys[j];
            slots[i] = d.slots[j];
        }
        d.keys.swap(keys);
        d.slots.swap(slots);
    }
    const uint64_t h = FoldedHash(name);
    const size_t i = FindSlot(d, h, name);
    if (d.keys[i] != 0) return;  // the first of names equal ignoring case is kept
    d.keys[i] = h;
    // The index and the offset below are the sizes before the new name is added, so these lines
    // must run before names grows.
    d.slots[i] = static_cast<uint32_t>(d.spans.size());
    d.spans.emplace_back(static_cast<uint32_t>(d.names.size()), static_cast<uint32_t>(name.size()));
    d.names.append(name);
}

}  // namespace

void DirNamesBegin(DirNames& d, std::string dir) {
    d = DirNames{};
    d.dir = std::move(dir);
}

void DirNamesBeginAt(DirNames& d, int dirFd, std::string dir) {
    DirNamesBegin(d, std::move(dir));
    // Set after DirNamesBegin, whose reset puts fd back to -1.
    d.fd = dirFd;
}

void DirNamesList(DirNames& d) {
    if (d.listed) return;
    // Set before the attempt, so a directory that cannot be opened is not tried again and simply
    // adds no names.
    d.listed = true;
    DIR* dir = nullptr;
    if (d.fd >= 0) {
        // Opening "." gives a separate, readable descriptor even when d.fd is an O_PATH one.
        // closedir closes this new one and leaves d.fd to the caller.
        const int fd = openat(d.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && !(dir = fdopendir(fd))) close(fd);
    } else {
        dir = opendir(d.dir.empty() ? "." : d.dir.c_str());
    }
    if (dir) {
        while (dirent* e = readdir(dir)) Insert(d, e->d_name);
        closedir(dir);
    }
}

std::string DirNamesMatch(DirNames& d, std::string_view name) {
    DirNamesList(d);
    // Without a table FindSlot would have no slot to look at.
    if (d.keys.empty()) return {};
    const size_t i = FindSlot(d, FoldedHash(name), name);
    return d.keys[i] == 0 ? std::string() : std::string(NameAt(d, d.slots[i]));
}

// Does not list the directory. A name added before the listing takes the slot, and a listed entry
// differing from it only in case is then dropped.
void DirNamesAdd(DirNames& d, std::string_view name) { Insert(d, name); }

// With "A/b" on the disk, "a//B/" becomes "A/b/": "a" is matched in the current directory, the
// empty component is skipped, "B" is matched inside "A", and the final slash is put back.
std::string ResolvePath(std::string_view path) {
    if (path.empty()) return {};
    std::string out;
    size_t i = 0;
    if (path[0] == '/') {
        out = "/";
        i = 1;
    }
    bool first = true;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view comp = path.substr(i, j - i);
        if (!comp.empty()) {
            std::string dir = out;
            if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            std::string name =
                (comp == "." || comp == "..") ? std::string(comp) : MatchInDir(dir, comp);
            if (!first || out == "/") {
                if (out != "/") out += '/';
            }
            out += name;
            first = false;
        }
        i = j + 1;
    }
    // out is not empty here, since such a path either begins with a slash or holds a component.
    if (path.size() > 1 && path.back() == '/' && out.back() != '/') out += '/';
    return out;
}

// Goes forward greedily and, on a mismatch, returns to the latest star and lets it take one more
// character. For "*.TXT" and "a.b.txt" the first dot leads to T against b, so the star grows to
// "a.b" and the rest fits. A question mark needs exactly one character, and "*.*" needs a dot in
// the name.
bool DosMatch(std::string_view p, std::string_view n) {
    size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || LowerAscii(p[pi]) == LowerAscii(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up; whatever pattern remains after trailing stars would need more
    // characters.
    return pi == p.size();
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/') out += '/';
    return out.append(name);
}

bool HoldsIgnoringCase(std::string_view text, std::string_view part) {
    // std::search finds an empty part at the start, which in an empty text is also the end and
    // would read as not found.
    if (part.empty()) return true;
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }) != text.end();
}

std::string DirName(std::string_view path) {
    size_t k = path.rfind('/');
    if (k == std::string_view::npos) return {};
    // "/A" gives "/", because an empty result stands for the current directory in SearchDir.
    if (k == 0) return "/";
    return std::string(path.substr(0, k));
}

std::string BaseName(std::string_view path) {
    size_t k = path.rfind('/');
    // A path ending in a slash gives "", and as a mask that matches no entry.
    return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

std::vector<DirEntry> SearchDir(std::string_view pattern, size_t maxEntries) {
    std::vector<DirEntry> out;
    // Only the directory part is resolved; the last component stays a mask for DosMatch.
    std::string dir = ResolvePath(DirName(pattern));
    std::string mask = BaseName(pattern);
    bool wild = mask.find_first_of("*?") != std::string::npos;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") {
            // The two dot entries are offered only to a pattern with wildcards, and must still
            // match it.
            if (!wild) continue;
        }
        if (!DosMatch(mask, name)) continue;
        DirEntry de;
        de.name = std::string(name);
        de.path = dir.empty() ? de.name : (dir == "/" ? "/" + de.name : dir + "/" + de.name);
        struct stat st;
        // stat follows links, so a link shows its target's size and time. If stat fails, the entry
        // is still listed, with zero size and dates.
        if (stat(de.path.c_str(), &st) == 0) {
            de.size = static_cast<uint64_t>(st.st_size);
            de.isDir = S_ISDIR(st.st_mode);
            FillTimes(de, st.st_mtime);
        }
        out.push_back(std::move(de));
        if (out.size() >= maxEntries) break;
    }
    closedir(d);
    return out;
}

bool PathExists(std::string_view path) {
    struct stat st;
    std::string p = ResolvePath(path);
    // stat follows links, so one that leads nowhere is absent here but present for EntryExists.
    return !p.empty() && stat(p.c_str(), &st) == 0;
}

bool EntryExists(std::string_view path) {
    struct stat st;
    std::string p = ResolvePath(path);
    return !p.empty() && lstat(p.c_str(), &st) == 0;
}

bool IsDirectory(std::string_view path) {
    struct stat st;
    std::string p = ResolvePath(path);
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExecutableFile(std::string_view path) {
    struct stat st;
    std::string p = ResolvePath(path);
    // The file type is tested too, because access with X_OK also succeeds for a directory that may
    // be searched.
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(p.c_str(), X_OK) == 0;
}

int FirstExecutableFile(const std::vector<std::string>& paths) {
    if (paths.empty()) return -1;
    const std::string_view first = paths.front();
    const size_t slash = first.rfind('/');
    const std::string_view dirPart =
        slash == std::string_view::npos ? std::string_view() : first.substr(0, slash + 1);
    // The directory the way ResolvePath would spell it, then each name in it the way
    // MatchInDir would: exactly, in lower case, or as listed (the first entry equal ignoring case).
    std::string dir = dirPart.empty() ? std::string() : ResolvePath(dirPart);
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    DirNames listing;
    // Only records the directory; it is read at the first name that both direct look-ups miss, and
    // perhaps not at all.
    DirNamesBegin(listing, dir);
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string_view path = paths[i];
        if (path.substr(0, dirPart.size()) != dirPart ||
            path.find('/', dirPart.size()) != std::string_view::npos ||
            path.size() == dirPart.size()) {
            if (IsExecutableFile(path)) return static_cast<int>(i);  // not in the shared directory
            continue;
        }
        const std::string_view name = path.substr(dirPart.size());
        std::string probe = dir.empty() ? std::string() : (dir == "/" ? dir : dir + "/");
        // Where the name begins in probe, so each new spelling replaces the name and keeps the
        // directory.
        const size_t at = probe.size();
        struct stat st;
        probe += name;
        bool found = lstat(probe.c_str(), &st) == 0;
        if (!found) {
            const std::string lower = FoldCase(name);
            if (lower != name) {
                probe.replace(at, std::string::npos, lower);
                found = lstat(probe.c_str(), &st) == 0;
            }
        }
        if (!found) {
            std::string listed =
                name == "." || name == ".." ? std::string() : DirNamesMatch(listing, name);
            if (listed.empty()) continue;
            probe.replace(at, std::string::npos, listed);
        }
        // The name was found with lstat or in the listing, so it may still be a dead link or a
        // directory; stat decides.
        if (stat(probe.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(probe.c_str(), X_OK) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int64_t FreeSpace(std::string_view path) {
    struct statvfs vf;
    std::string p = ResolvePath(path);
    if (p.empty() || statvfs(p.c_str(), &vf) != 0) return -1;
    // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000.
    return static_cast<int64_t>(vf.f_bavail) * static_cast<int64_t>(vf.f_frsize);
}

std::string CurrentDir() {
    // Of any length. Reading it runs with the stop: a directory that was removed is "path
    // not found" (3); going on with a made-up one would send files somewhere else.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) {
        const int err = errno;
        RunError(err == ENOENT ? 3 : DosErrorFromErrno(err), "reading the current directory", err);
    }
    std::string dir(cwd);
    // getcwd allocated the buffer itself, so it is freed here, after dir has its copy.
    std::free(cwd);
    return dir;
}

std::vector<std::string> PathDirs() {
    std::vector<std::string> dirs;
    const char* path = std::getenv("PATH");
    if (!path) return dirs;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        // For the last entry colon is npos, and substr then takes all that remains.
        std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) dirs.emplace_back(dir);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

std::string ProgramDir() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return DirName(buf);
}

}  // namespace zk::platform
