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
    int fd = -1;      // the file, or the pipe to the command
    pid_t pid = -1;   // the command reading the pipe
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

// The printer's current job, opened by the first write after the previous one ended.
bool PrinterWrite(std::string_view bytes);
bool PrinterEndJob();
// True when the current job's printer cannot take more output at once: the next write would
// wait for it (a slow device, or a command that has not read what it was sent).
bool PrinterWouldWait();

}  // namespace zk::platform
