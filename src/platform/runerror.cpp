/*
 * Maps a failed system call's errno to a DOS error number and ends the process with it. The two
 * wrappers choose the number, one of them also checking the path's directory, and RunError then
 * restores, reports, erases and exits.
 */
#include "platform/runerror.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/io.h"
#include "platform/terminal.h"

namespace zk::platform {

int DosErrorFromErrno(int err, bool writing) {
    switch (err) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST: return 5;
        case EBADF: return 6;
        case EROFS: return 150;
        case ENOSPC:
        case EDQUOT: return 101;
        // EIO, for example, gives 101 on a write and 100 on a read.
        default: return writing ? 101 : 100;
    }
}

int DosErrorForPath(std::string_view path, int err, bool writing) {
    if (err == ENOENT) {
        std::string dir = DirName(path);
        // stat on an empty path fails with ENOENT, which would turn 2 into 3 here.
        if (dir.empty()) dir = ".";
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return 3;
    }
    return DosErrorFromErrno(err, writing);
}

void RunError(int dosError, std::string_view what, int err) {
    // Comes before the message, which would otherwise vanish with the alternate screen.
    TermRestore();
    std::string line = "\r\nRuntime error " + std::to_string(dosError);
    if (!what.empty()) line += ": " + std::string(what);
    if (err != 0) line += ": " + std::string(std::strerror(err));
    line += "\r\n";
    TermWrite(line);
    ErasePrivateDirsNow();
    // Skips atexit handlers and static destructors, hence the explicit calls above.
    std::_Exit(dosError);
}

void RunErrorFromErrno(std::string_view what, int err, bool writing) {
    RunError(DosErrorFromErrno(err, writing), what, err);
}

void RunErrorForPath(std::string_view path, std::string_view what, int err, bool writing) {
    RunError(DosErrorForPath(path, err, writing), what, err);
}

}  // namespace zk::platform
