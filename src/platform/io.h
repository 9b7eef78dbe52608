// File and directory operations for the rest of the shell. Every one retries a call that a
// signal interrupted. Those named ...OrStop run with the automatic I/O error stop: a failure
// ends the program with the run-time error report (the number derived from errno here, in
// one place); the others return the failure for the caller to handle.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zk::platform {

// Writes all n bytes; false on failure (errno set). A descriptor that is full just now is
// waited for. Safe to call from a signal handler.
bool WriteFully(int fd, const void* data, size_t n);
// Reads until n bytes are in or the file ends: the count read, short only at the end of the
// file; -1 on failure (errno set).
ssize_t ReadFully(int fd, void* data, size_t n);
// The same at an offset, leaving the file position alone.
ssize_t ReadFullyAt(int fd, uint64_t offset, void* data, size_t n);

// Opens an existing regular file for reading: the descriptor, or -1 when there is none (a
// missing file, a directory, no permission); size receives its length.
int OpenRegularFile(std::string_view hostPath, uint64_t* size = nullptr);
// ReadFully and ReadFullyAt with the stop; path names the file in the report.
size_t ReadOrStop(int fd, void* data, size_t n, std::string_view path);
size_t ReadAtOrStop(int fd, uint64_t offset, void* data, size_t n, std::string_view path);
// Closing and erasing, with the stop (writing: the file was written, for the error number).
void CloseOrStop(int fd, std::string_view path, bool writing = false);
void EraseOrStop(std::string_view hostPath, bool writing = false);

// The whole of a small regular file: false when it cannot be opened; a read error stops.
bool ReadSmallFile(std::string_view hostPath, std::string& text);
// Creates or empties the file and writes text to it; a failure stops.
void WriteTextFileOrStop(std::string_view hostPath, std::string_view text);

// Creates a new file that must not exist yet, not following a symbolic link in its place:
// the descriptor, or -1 (errno set; EEXIST when the name is taken).
int CreateExclusive(std::string_view hostPath);
// Creates a new file named path followed by six characters that make it unique; path
// receives the name. The descriptor, or -1 (errno set).
int CreateUnique(std::string& path);

// Creates one directory (its parent must exist); false when it cannot be made.
bool MakeDir(std::string_view hostPath);
// Makes the current directory hostPath; a failure stops, naming shown in the report.
void ChangeDirOrStop(std::string_view hostPath, std::string_view shown);

// A new directory that only this user may enter, under $TMPDIR (or /tmp), its name starting
// with prefix: its path, or "" (errno set) when it cannot be made; then why, when given,
// says where and why ("/some/tmp: No such file or directory").
// Until RemovePrivateDir, the directory and what is in it are also erased on every way out:
// exit, and a signal that ends the program (this takes the terminal's signal clean-up hook).
std::string MakePrivateDir(std::string_view prefix, std::string* why = nullptr);
// Erases the files in a directory made by MakePrivateDir and then the directory: 0, or the
// errno of the first step that failed (the rest are still tried).
int RemovePrivateDir(std::string_view dir);
// Erases every private directory not yet removed, with what is in it (async-signal-safe): for
// the ways out that skip exit's handlers.
void ErasePrivateDirsNow();
// Removes an empty directory: 0 (also when it is not there), else the errno.
int RemoveEmptyDir(std::string_view dir);

// The value of an environment variable; "" when it is unset.
std::string EnvValue(const char* name);
// The environment block: NULL-terminated NAME=value strings.
const char* const* Environment();
// The user's home directory: $HOME, else the password database's entry; "" when neither.
std::string HomeDir();

// Waits ms milliseconds (the whole time, even when signals arrive).
void SleepMs(int ms);

}  // namespace zk::platform
