#include "processor/place_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/io.h"
#include "processor/dos_time.h"
#include "processor/member_path.h"
#include "processor/messages.h"
#include "processor/overwrite_question.h"
#include "processor/partial_file.h"
#include "processor/writers.h"

namespace zk::processor {

namespace {

// Every file and directory is made relative to a directory descriptor reached from the
// destination's own, one component at a time and never through a symbolic link: a
// directory swapped for a link while the run goes on cannot send a file anywhere else.
// The helpers below report failure one way: false, with why saying what went wrong.

// A directory a member goes into.
struct MemberDir {
    int fd = -1;                          // an O_PATH descriptor; the destination's, or owned
    std::string path;                     // for messages
    platform::DirNames* names = nullptr;  // its entries (see IndexOf)
};

void CloseMemberDir(const ProcessorState& s, MemberDir& d) {
    if (d.fd >= 0 && d.fd != s.destFd) close(d.fd);
    d.fd = -1;
}

// The index of a directory inside the destination (key: its path under the destination),
// listed once, when first needed, through the descriptor it is reached by then, and kept up
// to date with what the run makes in it. A different directory under the same path (moved
// there meanwhile) is listed afresh.
platform::DirNames& IndexOf(ProcessorState& s, const std::string& key, int fd,
                            const std::string& path) {
    DirIndex& ix = s.dirIndexes[key];
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || ix.dev != st.st_dev || ix.ino != st.st_ino) {
        DirNamesBeginAt(ix.names, fd, path);
        ix.dev = known ? st.st_dev : 0;
        ix.ino = known ? st.st_ino : 0;
    }
    ix.names.fd = fd;  // listed, if at all, while this descriptor is open
    return ix.names;
}

// Opens the directory that parts (host names) name under the destination, making what is
// missing. A part that exists must be a real directory: a symbolic link is refused,
// whatever it points to and whenever it appeared.
bool OpenMemberDir(ProcessorState& s, const std::vector<std::string>& parts, MemberDir& d,
                   std::string& why) {
    d.fd = s.destFd;
    d.path = s.destDir;
    d.names = &s.destNames;
    std::string key;
    constexpr int kWalk = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (const std::string& part : parts) {
        const std::string path = platform::JoinPath(d.path, part);
        int next = openat(d.fd, part.c_str(), kWalk);
        if (next < 0 && errno == ENOENT) {
            if (mkdirat(d.fd, part.c_str(), 0777) == 0) {
                platform::DirNamesAdd(*d.names, part);
            } else if (errno != EEXIST) {
                why = "cannot make the directory " + path + ": " + std::strerror(errno);
                CloseMemberDir(s, d);
                return false;
            }
            // Made now, or by someone else just now: it must still be a real directory.
            next = openat(d.fd, part.c_str(), kWalk);
        }
        // What was not a directory at the open and is one now was swapped meanwhile: the
        // open is tried again a few times.
        int err = next < 0 ? errno : 0;
        struct stat st;
        for (int again = 0;
             next < 0 && (err == ENOTDIR || err == ELOOP) && again < 8 &&
             fstatat(d.fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
             ++again) {
            next = openat(d.fd, part.c_str(), kWalk);
            err = next < 0 ? errno : 0;
        }
        if (next < 0) {
            const bool seen = fstatat(d.fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (err != ENOTDIR && err != ELOOP)
                why = "cannot open the directory " + path + ": " + std::strerror(err);
            else if (seen && S_ISLNK(st.st_mode))
                why = path + " is in the way (a symbolic link, not followed)";
            else if (seen && S_ISDIR(st.st_mode))
                why = path + " is in the way (replaced again and again while being opened)";
            else
                why = path + " is in the way (not a directory)";
            CloseMemberDir(s, d);
            return false;
        }
        CloseMemberDir(s, d);
        d.fd = next;
        d.path = path;
        key += (key.empty() ? "" : "/") + part;
        d.names = &IndexOf(s, key, next, path);
    }
    return true;
}

std::vector<std::string> HostParts(const std::vector<std::string>& dirs) {
    std::vector<std::string> parts;
    for (const std::string& p : dirs) parts.push_back(platform::Cp437ToUtf8(p));
    return parts;
}

// Writes the member into the open file out: from ready when it was decoded already, else
// decoded from the archive.
bool WriteMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                 const std::vector<uint8_t>* ready, int out, std::string& why) {
    arc::DecodeReport r;
    if (!ready)
        r = arc::DecodeMember(s.decoder, w, h, WriteToFd, &out);
    else if (!platform::WriteFully(out, ready->data(), ready->size()))
        r.result = arc::DecodeResult::WriteError;
    if (arc::DecodedWhole(r)) {
        SayDropped(NameInMessage(MemberPath(h)), r);
        return true;
    }
    why = arc::DescribeResult(r);
    if (r.result == arc::DecodeResult::WriteError) why += std::string(": ") + std::strerror(errno);
    return false;
}

// Gives the file the member's time, when its header holds one.
void SetMemberTime(ProcessorState& s, const arc::MemberHeader& h, int out) {
    struct timespec times[2];
    if (MemberTime(h, s.utcOffset, times[1])) {
        times[0] = times[1];
        futimens(out, times);
    }
}

// A new file is written without a name and linked into the directory once it is whole, so
// that nothing half-written is left behind whatever ends the run. A name taken since it was
// looked up is not replaced: taken is set (why stays empty). Where the file system has no
// unnamed files or /proc is missing, s.unnamedFiles is cleared and false returned with why
// empty: the caller then uses a temporary name.
bool ExtractUnnamed(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                    const std::vector<uint8_t>* ready, const MemberDir& d, const std::string& leaf,
                    bool& taken, std::string& why) {
    const int out = openat(d.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            s.unnamedFiles = false;
            return false;
        }
        why = "cannot create a file in " + d.path + ": " + std::strerror(errno);
        return false;
    }
    if (!WriteMember(s, w, h, ready, out, why)) {
        close(out);
        return false;
    }
    SetMemberTime(s, h, out);
    // The file is reached through its descriptor's entry in /proc/self/fd, looked up in the
    // directory opened once for the run (or by its whole path when that could not be opened).
    char self[64];
    const int procDir = s.procFd >= 0 ? s.procFd : AT_FDCWD;
    std::snprintf(self, sizeof self, s.procFd >= 0 ? "%d" : "/proc/self/fd/%d", out);
    if (linkat(procDir, self, d.fd, leaf.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int err = errno;
        close(out);
        if (err == ENOENT && s.procFd < 0 && access("/proc/self/fd", F_OK) != 0) {
            s.unnamedFiles = false;
            return false;
        }
        if (err == EEXIST)
            taken = true;
        else
            why = std::string("cannot put it in place: ") + std::strerror(err);
        return false;
    }
    if (close(out) != 0) {
        why = std::string("write failed: ") + std::strerror(errno);
        unlinkat(d.fd, leaf.c_str(), 0);
        return false;
    }
    return true;
}

// Makes a new file .pkxarc-XXXXXX in the directory d, readable and writable by its owner only
// until it is whole: its name and open descriptor.
bool CreateTemporary(ProcessorState& s, const MemberDir& d, std::string& name, int& fd,
                     std::string& why) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".pkxarc-";
        if (!s.tempNames) s.tempNames.emplace(std::random_device{}());
        uint64_t r = (*s.tempNames)();
        for (int i = 0; i < 6; ++i, r /= 62) name += kChars[r % 62];
        fd = openat(d.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return true;
        if (errno != EEXIST) break;
    }
    why = "cannot create a file in " + d.path + ": " + std::strerror(errno);
    return false;
}

// Puts the finished temporary file in place; without permission to replace, a name taken
// meanwhile is left alone and taken set.
bool PlaceFile(int dirFd, const std::string& tmp, const std::string& leaf, bool replace,
               bool& taken, std::string& why) {
    bool ok;
    if (replace) {
        ok = renameat(dirFd, tmp.c_str(), dirFd, leaf.c_str()) == 0;
    } else if (renameat2(dirFd, tmp.c_str(), dirFd, leaf.c_str(), RENAME_NOREPLACE) == 0) {
        ok = true;
    } else {
        ok = (errno == EINVAL || errno == ENOSYS) &&
             linkat(dirFd, tmp.c_str(), dirFd, leaf.c_str(), 0) == 0;
        if (ok) unlinkat(dirFd, tmp.c_str(), 0);
    }
    if (ok) return true;
    if (errno == EEXIST && !replace)
        taken = true;
    else
        why = std::string("cannot rename into place: ") + std::strerror(errno);
    return false;
}

// Writes the member under a temporary name in the directory and renames it to leaf once
// whole (replacing what is there only when replace says so). A signal that ends the run
// meanwhile removes the temporary file.
bool ExtractByTemporaryName(ProcessorState& s, const arc::ArchiveWalk& w,
                            const arc::MemberHeader& h, const MemberDir& d, const std::string& leaf,
                            bool replace, bool& taken, std::string& why) {
    std::string tmp;
    sigset_t held;
    HoldEndingSignals(held);
    int out = -1;
    if (!CreateTemporary(s, d, tmp, out, why)) {
        ReleaseEndingSignals(held);
        return false;
    }
    SetPartial(d.fd, tmp);
    ReleaseEndingSignals(held);
    if (WriteMember(s, w, h, nullptr, out, why)) {
        fchmod(out, s.fileMode);
        SetMemberTime(s, h, out);
    }
    if (close(out) != 0 && why.empty()) why = std::string("write failed: ") + std::strerror(errno);
    HoldEndingSignals(held);
    const bool ok = why.empty() && PlaceFile(d.fd, tmp, leaf, replace, taken, why);
    if (!ok) unlinkat(d.fd, tmp.c_str(), 0);
    ClearPartial();
    ReleaseEndingSignals(held);
    return ok;
}

// Says the member's failure after its name, a failure of the run, and returns it.
Extracted Refused(ProcessorState& s, const std::string& shown, const std::string& why) {
    Fail(s, shown + ": " + why);
    return {Extracted::How::Failed, why};
}

// Extracts the member into the open directory d as leaf (or the entry equal to it ignoring
// case). An existing file is replaced only when the question says so, whether it was there
// at the look-up or took the name while the member was being written.
Extracted ExtractInto(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                      const std::vector<uint8_t>* ready, const MemberDir& d,
                      const std::string& shown) {
    std::string leaf = platform::Cp437ToUtf8(HostName(h));
    struct stat st;
    bool exists = false;
    const std::string known = platform::DirNamesMatch(*d.names, leaf);
    if (!known.empty()) {
        if (known != leaf && fstatat(d.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            leaf = known;
        exists = fstatat(d.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    bool replace = false;
    for (;;) {
        if (exists) {
            if (S_ISDIR(st.st_mode)) {
                return Refused(s, shown, "a directory of that name exists; not written");
            }
            switch (AskOverwrite(s, shown)) {
                case Answer::Yes: replace = true; break;
                case Answer::No:
                    Say(shown + ": exists; skipped");
                    return {Extracted::How::Kept, ""};
                case Answer::NoTerminal:
                    return Refused(s, shown, "exists; not overwritten (no terminal to ask)");
            }
        }
        std::string why;
        bool taken = false, placed = false;
        if (!replace && s.unnamedFiles)
            placed = ExtractUnnamed(s, w, h, ready, d, leaf, taken, why);
        if (!placed && !taken && why.empty())
            placed = ExtractByTemporaryName(s, w, h, d, leaf, replace, taken, why);
        if (placed) break;
        if (!taken) {
            return Refused(s, shown, why + "; not written");
        }
        // The name was taken after it was looked up: asked about as any existing file.
        exists = true;
        if (fstatat(d.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) st.st_mode = S_IFREG;
        platform::DirNamesAdd(*d.names, leaf);
    }
    platform::DirNamesAdd(*d.names, leaf);
    Say("Extracted " + shown +
        (HostName(h) == h.name ? std::string() : " as " + NameInMessage(HostName(h))));
    return {Extracted::How::Written, ""};
}

}  // namespace

bool OpenDestination(ProcessorState& s, std::string& why) {
    s.destDir = platform::ResolvePath(s.destArg);
    struct stat st;
    if (stat(s.destDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = "no such directory";
        return false;
    }
    // The destination itself is opened as named: it may be a link the user chose.
    s.destFd = open(s.destDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (s.destFd < 0) {
        why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    platform::DirNamesBeginAt(s.destNames, s.destFd, s.destDir);
    s.procFd = open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const mode_t mask = umask(0);
    umask(mask);
    s.fileMode = 0666 & ~mask;
    return true;
}

Extracted ExtractDirectory(ProcessorState& s, const arc::MemberHeader& h) {
    const std::string shown = NameInMessage(MemberPath(h));
    std::vector<std::string> parts = HostParts(h.dirs);
    parts.push_back(platform::Cp437ToUtf8(h.name));
    MemberDir d;
    std::string why;
    if (!OpenMemberDir(s, parts, d, why)) return Refused(s, shown, why);
    CloseMemberDir(s, d);
    Say("Directory " + shown);
    return {Extracted::How::Written, ""};
}

Extracted ExtractMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                        const std::vector<uint8_t>* ready) {
    const std::string shown = NameInMessage(MemberPath(h));
    MemberDir d;
    std::string why;
    if (!OpenMemberDir(s, HostParts(h.dirs), d, why))
        return Refused(s, shown, why + "; not written");
    const Extracted done = ExtractInto(s, w, h, ready, d, shown);
    CloseMemberDir(s, d);
    return done;
}

}  // namespace zk::processor
