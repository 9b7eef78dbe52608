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

namespace zk::processor {

namespace {

bool WriteToFd(void* ctx, const uint8_t* p, size_t n) {
    return platform::WriteFully(*static_cast<int*>(ctx), p, n);
}

// The helpers below all report failure the same way: false, with why saying what went wrong.

// Writes the member into the open file out: from ready when it was decoded already, else
// decoded from the archive.
bool WriteMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                 const std::vector<uint8_t>* ready, int out, std::string& why) {
    arc::DecodeReport r;
    if (!ready)
        r = arc::DecodeMember(s.decoder, w, h, WriteToFd, &out);
    else if (!platform::WriteFully(out, ready->data(), ready->size()))
        r.result = arc::DecodeResult::WriteError;
    if (r.result == arc::DecodeResult::Ok) return true;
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

// Puts the finished temporary file in place; without permission to replace, an entry that
// appeared meanwhile is left alone.
bool PlaceFile(const std::string& tmp, const std::string& target, bool replace, std::string& why) {
    bool ok;
    if (replace) {
        ok = rename(tmp.c_str(), target.c_str()) == 0;
    } else if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        ok = true;
    } else {
        ok = (errno == EINVAL || errno == ENOSYS) && link(tmp.c_str(), target.c_str()) == 0;
        if (ok) unlink(tmp.c_str());
    }
    if (!ok)
        why = errno == EEXIST ? "exists; not overwritten"
                              : std::string("cannot rename into place: ") + std::strerror(errno);
    return ok;
}

// The host directory for a member, made when missing: the destination, or the member's
// directories under it.
bool MemberDirectory(ProcessorState& s, const arc::MemberHeader& h, std::string& dir,
                     std::string& why) {
    std::vector<std::string> parts;
    for (const std::string& d : h.dirs) parts.push_back(platform::Cp437ToUtf8(d));
    return MakeDirectories(s.destDir, parts, dir, why);
}

// A new file is written without a name and linked into the directory once it is whole, so
// that nothing half-written is left behind whatever ends the run, and a file that appeared
// meanwhile is not replaced. The file is made in, and linked as name into, the directory dirFd
// (AT_FDCWD: name and dir are paths). Where the file system has no unnamed files or /proc is
// missing, s.unnamedFiles is cleared and false returned with why empty: the caller then uses
// a temporary name.
bool ExtractUnnamed(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                    const std::vector<uint8_t>* ready, int dirFd, const std::string& dir,
                    const std::string& name, std::string& why) {
    const int out = dirFd == AT_FDCWD ? open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                                      : openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            s.unnamedFiles = false;
            return false;
        }
        why = "cannot create a file in " + dir + ": " + std::strerror(errno);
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
    if (linkat(procDir, self, dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int err = errno;
        close(out);
        if (err == ENOENT && s.procFd < 0 && access("/proc/self/fd", F_OK) != 0) {
            s.unnamedFiles = false;
            return false;
        }
        why = err == EEXIST ? "exists; not overwritten"
                            : std::string("cannot put it in place: ") + std::strerror(err);
        return false;
    }
    if (close(out) != 0) {
        why = std::string("write failed: ") + std::strerror(errno);
        unlinkat(dirFd, name.c_str(), 0);
        return false;
    }
    return true;
}

// Writes the member under a temporary name in dir and renames it to target once whole
// (replacing what is there only when replace says so). A signal that ends the run meanwhile
// removes the temporary file.
bool ExtractByTemporaryName(ProcessorState& s, const arc::ArchiveWalk& w,
                            const arc::MemberHeader& h, const std::string& dir,
                            const std::string& target, bool replace, std::string& why) {
    std::string tmp = dir + "/.pkxarc-XXXXXX";
    sigset_t held;
    HoldEndingSignals(held);
    int out = mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        why = "cannot create a file in " + dir + ": " + std::strerror(errno);
        ReleaseEndingSignals(held);
        return false;
    }
    SetPartial(tmp);
    ReleaseEndingSignals(held);
    if (WriteMember(s, w, h, nullptr, out, why)) {
        fchmod(out, s.fileMode);
        SetMemberTime(s, h, out);
    }
    if (close(out) != 0 && why.empty()) why = std::string("write failed: ") + std::strerror(errno);
    HoldEndingSignals(held);
    const bool ok = why.empty() && PlaceFile(tmp, target, replace, why);
    if (!ok) unlink(tmp.c_str());
    ClearPartial();
    ReleaseEndingSignals(held);
    return ok;
}

}  // namespace

bool OpenDestination(ProcessorState& s) {
    s.destDir = platform::ResolvePath(s.destArg);
    struct stat st;
    if (stat(s.destDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    platform::DirNamesBegin(s.destNames, s.destDir);
    s.destFd = open(s.destDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    s.procFd = open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const mode_t mask = umask(0);
    umask(mask);
    s.fileMode = 0666 & ~mask;
    return true;
}

void ExtractDirectory(ProcessorState& s, const arc::MemberHeader& h) {
    const std::string shown = NameInMessage(MemberPath(h));
    arc::MemberHeader inner = h;
    inner.dirs.push_back(h.name);
    std::string dir, why;
    if (!MemberDirectory(s, inner, dir, why)) {
        Fail(s, shown + ": " + why);
        return;
    }
    ++s.handled;
    Say("Directory " + shown);
}

void ExtractMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                   const std::vector<uint8_t>* ready) {
    const std::string shown = NameInMessage(MemberPath(h));
    const std::string hostName = platform::Cp437ToUtf8(h.name);
    std::string why;
    std::string dir;
    if (!MemberDirectory(s, h, dir, why)) {
        Fail(s, shown + ": " + why + "; not written");
        return;
    }
    // A name in the destination itself is matched against its entries, listed once per run
    // and kept up to date with the files this run makes; one that is not there is not looked
    // up again (a file made meanwhile by someone else is still never replaced: see
    // ExtractUnnamed and PlaceFile).
    const bool inDest = h.dirs.empty();
    std::string target =
        inDest ? dir + "/" + hostName : platform::ResolvePath(dir + "/" + hostName);
    std::string leaf = hostName;  // the name in the destination
    struct stat st;
    bool exists = false;
    if (inDest) {
        const std::string known = platform::DirNamesMatch(s.destNames, hostName);
        if (!known.empty()) {
            if (known != hostName && lstat(target.c_str(), &st) != 0) {
                target = dir + "/" + known;
                leaf = known;
            }
            exists = lstat(target.c_str(), &st) == 0;
        }
    } else {
        exists = lstat(target.c_str(), &st) == 0;
    }
    bool replace = false;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            Fail(s, shown + ": a directory of that name exists; not written");
            return;
        }
        switch (AskOverwrite(s, shown)) {
            case Answer::Yes: replace = true; break;
            case Answer::No:
                Say(shown + ": exists; skipped");
                ++s.handled;
                ++s.kept;
                return;
            case Answer::NoTerminal:
                Fail(s, shown + ": exists; not overwritten (no terminal to ask)");
                return;
        }
    }
    bool placed = false;
    if (!replace && s.unnamedFiles) {
        // In the destination itself the file is linked by its name alone, under the
        // destination's descriptor; in an archive directory by its whole path.
        const bool byFd = inDest && s.destFd >= 0;
        const int dirFd = byFd ? s.destFd : AT_FDCWD;
        const std::string& name = byFd ? leaf : target;
        placed = ExtractUnnamed(s, w, h, ready, dirFd, dir, name, why);
        if (!placed && s.unnamedFiles) {
            Fail(s, shown + ": " + why + "; not written");
            return;
        }
    }
    if (!placed && !ExtractByTemporaryName(s, w, h, dir, target, replace, why)) {
        Fail(s, shown + ": " + why + "; not written");
        return;
    }
    if (inDest) platform::DirNamesAdd(s.destNames, leaf);
    ++s.handled;
    Say("Extracted " + shown);
}

}  // namespace zk::processor
