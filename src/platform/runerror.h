// The automatic I/O error stop: a failed file, directory or console operation ends the
// program at once with "Runtime error N" and N as the exit code.
#pragma once
#include <string_view>

namespace zk::platform {

// DOS-style error number for an errno value: file not found 2, path not found 3, too many
// open files 4, access denied 5, invalid handle 6, write-protected 150, read fault 100,
// write fault or disk full 101.
int DosErrorFromErrno(int err, bool writing = false);

// The same for a failure on the file at path: a file whose directory is not there is "path
// not found" (3), not "file not found", which stays for a file missing from its directory.
int DosErrorForPath(std::string_view path, int err, bool writing = false);

// Restores the terminal, writes "Runtime error N: <what>: <system message>" and exits with N.
[[noreturn]] void RunError(int dosError, std::string_view what, int err);

// RunError with the number derived from errno.
[[noreturn]] void RunErrorFromErrno(std::string_view what, int err, bool writing = false);
// RunError with the number for a failure on the file at path (DosErrorForPath).
[[noreturn]] void RunErrorForPath(std::string_view path, std::string_view what, int err,
                                  bool writing = false);

}  // namespace zk::platform
