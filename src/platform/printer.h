// The printer LPT1. The environment variable LPT1 says where output goes: a path (a file,
// appended to, or a device), or "|command", each job piped to that command. Unset or empty,
// jobs go to the spooler command `lp`. Bytes pass unchanged.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace zk::platform {

// One print job: opened, written, then closed, which delivers it.
struct PrintJob {
    int fd = -1;     // the file, or the pipe to the command
    pid_t pid = -1;  // the command reading the pipe
    bool failed = false;
    bool open = false;
};

// True when output can be delivered: the file can be opened for writing, or the command
// can be found.
bool PrinterCanDeliver();

bool PrintJobOpen(PrintJob& job);
bool PrintJobWrite(PrintJob& job, const void* data, size_t n);
// Ends the job: closes the file, or closes the pipe and waits for the command. True when
// every byte was written and the command (if any) succeeded.
bool PrintJobClose(PrintJob& job);

// The shell's printer: the current job, opened by the first write after the previous one
// ended. A command's pipe never holds the shell up: while the command takes nothing, a write
// keeps the rest of its bytes queued and waits for room or for input on keysFd (-1: none), and
// returns as soon as input is there, so the caller can look at the key. False when the job
// could not be opened or has failed.
bool PrinterWrite(std::string_view bytes, int keysFd = -1);

// How the shell's job ended.
enum class JobEnd {
    Done,           // delivered: every byte written, and the command (if any) ended well
    Failed,         // a write or the close failed
    CommandFailed,  // the command ended with a failure status (or was killed)
    Running,        // the command had not ended within the wait; it is left to finish
};

// Ends the current job: sends what is still queued (not on an abort, and only until input
// arrives on keysFd), closes the file or the command's input, so what it was sent is printed,
// and waits at most about two seconds for a command to end. One still running is left to
// finish on its own and reaped by a later printer call.
JobEnd PrinterEndJob(bool abort = false, int keysFd = -1);
// True when the current job's printer cannot take more output at once: the next write would
// wait for it (a slow device, or a command that has not read what it was sent).
bool PrinterWouldWait();

}  // namespace zk::platform
