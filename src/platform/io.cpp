#include "platform/io.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/runerror.h"
#include "platform/terminal.h"

extern char** environ;

namespace zk::platform {

bool WriteFully(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{fd, POLLOUT, 0};
            poll(&pfd, 1, 100);
            continue;
        }
        if (k <= 0) {
            if (k == 0) errno = EIO;
            return false;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

namespace {

// Reads until n bytes are in or the file ends, from the file position (read) or from offset
// (pread, at >= 0).
ssize_t ReadUntilEnd(int fd, void* data, size_t n, int64_t at) {
    char* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < n) {
        const ssize_t k = at < 0 ? read(fd, p + got, n - got)
                                 : pread(fd, p + got, n - got,
                                         static_cast<off_t>(at + static_cast<int64_t>(got)));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return -1;
        if (k == 0) break;
        got += static_cast<size_t>(k);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

ssize_t ReadFully(int fd, void* data, size_t n) { return ReadUntilEnd(fd, data, n, -1); }

ssize_t ReadFullyAt(int fd, uint64_t offset, void* data, size_t n) {
    return ReadUntilEnd(fd, data, n, static_cast<int64_t>(offset));
}

int OpenRegularFile(std::string_view hostPath, uint64_t* size) {
    if (hostPath.empty()) {
        errno = ENOENT;
        return -1;
    }
    const std::string path(hostPath);
    int fd;
    // Without blocking: opening a FIFO (or a device) would otherwise wait for a writer for
    // ever. What is not a regular file is refused; a regular file then reads normally.
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

size_t ReadOrStop(int fd, void* data, size_t n, std::string_view path) {
    const ssize_t k = ReadFully(fd, data, n);
    if (k < 0) RunErrorFromErrno("reading " + std::string(path), errno);
    return static_cast<size_t>(k);
}

size_t ReadAtOrStop(int fd, uint64_t offset, void* data, size_t n, std::string_view path) {
    const ssize_t k = ReadFullyAt(fd, offset, data, n);
    if (k < 0) RunErrorFromErrno("reading " + std::string(path), errno);
    return static_cast<size_t>(k);
}

void CloseOrStop(int fd, std::string_view path, bool writing) {
    // close is not retried: after EINTR the descriptor is already gone on Linux.
    if (close(fd) != 0 && errno != EINTR)
        RunErrorFromErrno("closing " + std::string(path), errno, writing);
}

void EraseOrStop(std::string_view hostPath, bool writing) {
    const std::string path(hostPath);
    if (unlink(path.c_str()) != 0) RunErrorForPath(path, "erasing " + path, errno, writing);
}

bool ReadSmallFile(std::string_view hostPath, std::string& text) {
    const int fd = OpenRegularFile(hostPath);
    if (fd < 0) return false;
    text.clear();
    char buf[4096];
    for (;;) {
        const size_t n = ReadOrStop(fd, buf, sizeof buf, hostPath);
        text.append(buf, n);
        if (n < sizeof buf) break;
    }
    CloseOrStop(fd, hostPath);
    return true;
}

void WriteTextFileOrStop(std::string_view hostPath, std::string_view text) {
    const std::string path(hostPath);
    const std::string what = "writing " + path;
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) RunErrorForPath(path, what, errno, true);
    if (!WriteFully(fd, text.data(), text.size())) RunErrorFromErrno(what, errno, true);
    if (close(fd) != 0 && errno != EINTR) RunErrorFromErrno(what, errno, true);
}

int CreateExclusive(std::string_view hostPath) {
    const std::string path(hostPath);
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int CreateUnique(std::string& path) {
    std::string name = path + "XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) path = name;
    return fd;
}

bool MakeDir(std::string_view hostPath) {
    const std::string path(hostPath);
    return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

void ChangeDirOrStop(std::string_view hostPath, std::string_view shown) {
    const std::string path(hostPath);
    const std::string what = "changing to " + std::string(shown);
    // A directory that is not there is "path not found" (3), not "file not found".
    if (path.empty()) RunError(3, what, ENOENT);
    if (chdir(path.c_str()) != 0) {
        const int err = errno;
        if (err == ENOENT) RunError(3, what, err);
        RunErrorFromErrno(what, err);
    }
}

namespace {

// The private directories that exist now, so that every way out removes them: a signal that
// ends the program (through the terminal's clean-up hook) and exit, which a run-time error
// stop takes. Each record keeps its path and a descriptor of the directory, with which a
// signal handler lists and erases it using plain system calls only. The list has no limit
// (an archive opened inside an archive inside ... keeps one directory a level); it is changed
// only while every signal is blocked, so a handler always finds it whole.
struct PrivateDirRecord {
    std::string path;
    int fd = -1;
    PrivateDirRecord* next = nullptr;
};
struct PrivateDirsState {
    PrivateDirRecord* first = nullptr;  // the newest first
    bool hooked = false;
};
PrivateDirsState gPrivateDirs;

// Blocks every signal for its lifetime.
struct SignalsBlocked {
    sigset_t old;
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;
};

// Erases every entry of the directory and then the directory. Async-signal-safe.
// Erases what the directory open as fd holds; a directory in it (a member viewed from inside
// an archive directory lands in directories of its own) is emptied in turn, to a few levels.
void EraseEntriesAt(int fd, int depth) {
    // Small, as this may run on the signal stack once per level: one record of the longest
    // name fits.
    alignas(8) char buf[512];
    // Erasing while listing may skip entries, so the listing starts over until a pass erases
    // nothing (a few passes at most).
    for (int pass = 0; pass < 8; ++pass) {
        if (lseek(fd, 0, SEEK_SET) != 0) break;
        bool erased = false;
        for (;;) {
            const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long off = 0; off < n;) {
                // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
                unsigned short reclen;
                std::memcpy(&reclen, buf + off + 16, sizeof reclen);
                const unsigned char type = static_cast<unsigned char>(buf[off + 18]);
                const char* name = buf + off + 19;
                const bool dot =
                    name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
                if (!dot && type == DT_DIR && depth < 70) {
                    const int sub =
                        openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (sub >= 0) {
                        EraseEntriesAt(sub, depth + 1);
                        close(sub);
                    }
                    if (unlinkat(fd, name, AT_REMOVEDIR) == 0) erased = true;
                } else if (!dot && unlinkat(fd, name, 0) == 0) {
                    erased = true;
                }
                if (reclen == 0) break;
                off += reclen;
            }
        }
        if (!erased) break;
    }
}

void EraseDirNow(const char* path, int fd) {
    // The processor may still put the member in place while this runs (a signal that ends
    // the program during its run): when something came in meanwhile, the erasing goes again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        EraseEntriesAt(fd, 0);
        if (rmdir(path) == 0 || errno != ENOTEMPTY) break;
    }
}

}  // namespace

void ErasePrivateDirsNow() {
    for (const PrivateDirRecord* r = gPrivateDirs.first; r; r = r->next)
        EraseDirNow(r->path.c_str(), r->fd);
}

std::string MakePrivateDir(std::string_view prefix, std::string* why) {
    std::string base = EnvValue("TMPDIR");
    if (base.empty() || base[0] != '/') base = "/tmp";
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string path = base + "/" + std::string(prefix) + "XXXXXX";
    if (!gPrivateDirs.hooked) {
        gPrivateDirs.hooked = true;
        TermSetSignalCleanup(ErasePrivateDirsNow);
        std::atexit(ErasePrivateDirsNow);
    }
    auto record = std::make_unique<PrivateDirRecord>();
    int err = 0;
    {
        // No signal may end the program between making the directory and recording it.
        SignalsBlocked blocked;
        if (!mkdtemp(path.data())) {  // mkdtemp makes it with mode 0700
            err = errno;
        } else if ((record->fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
            // Without its descriptor no signal's clean-up could erase it: it is not kept.
            err = errno;
            rmdir(path.c_str());
        } else {
            record->path = path;
            record->next = gPrivateDirs.first;
            gPrivateDirs.first = record.release();
        }
    }
    if (err != 0) {
        if (why) *why = base + ": " + std::strerror(err);
        errno = err;
        return {};
    }
    errno = 0;
    return path;
}

int RemoveEmptyDir(std::string_view dir) {
    const std::string path(dir);
    return rmdir(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

int RemovePrivateDir(std::string_view dir) {
    const std::string path(dir);
    int failure = 0;
    if (DIR* d = opendir(path.c_str())) {
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
        for (const std::string& n : names)
            if (unlink((path + "/" + n).c_str()) != 0 && failure == 0) failure = errno;
    } else {
        failure = errno;
    }
    if (rmdir(path.c_str()) != 0 && failure == 0) failure = errno;
    PrivateDirRecord* gone = nullptr;
    {
        SignalsBlocked blocked;
        for (PrivateDirRecord** at = &gPrivateDirs.first; *at; at = &(*at)->next) {
            if ((*at)->path != path) continue;
            gone = *at;
            *at = gone->next;
            break;
        }
    }
    if (gone) {
        close(gone->fd);
        delete gone;
    }
    return failure;
}

std::string EnvValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

const char* const* Environment() { return environ; }

std::string HomeDir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return {};
}

void SleepMs(int ms) {
    if (ms <= 0) return;
    struct timespec left {
        ms / 1000, static_cast<long>(ms % 1000) * 1000000L
    };
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

}  // namespace zk::platform
