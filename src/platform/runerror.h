// The automatic I/O error stop: a failed file, directory or console operation ends the
// program at once with "Runtime error N" and N as the exit code.
#pragma once
#include <string_view>

namespace zk::platform {

// DOS-style error number for an errno value: file not found 2, path not found 3, too many
// open files 4, access denied 5, invalid handle 6, write-protected 150, read fault 100,
// write fault or disk full 101.
int DosErrorFromErrno(int err, bool writing = false);

// Restores the terminal, writes "Runtime error N: <what>: <system message>" and exits with N.
[[noreturn]] void RunError(int dosError, std::string_view what, int err);

// RunError with the number derived from errno.
[[noreturn]] void RunErrorFromErrno(std::string_view what, int err, bool writing = false);

}  // namespace zk::platform
