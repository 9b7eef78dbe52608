// Running a program on a pseudo-terminal: the child gets a terminal of its own (rows x
// columns) as its standard input, output and error; the caller moves the bytes both ways and
// learns when it ended and how. Nothing here knows what the output means.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk::platform {

struct PtyChild {
    int master = -1;  // our side of the pseudo-terminal; -1 once closed
    pid_t pid = -1;
    bool outputEnded = false;  // every descriptor of the child's side is closed
    bool reaped = false;
    int exitStatus = -1;  // exit code, or 128 + signal number
    std::string toChild;  // bytes written but not yet taken by the pseudo-terminal
};

// Starts argv[0] (a path: no PATH search) with the arguments argv[1...] on a new
// pseudo-terminal of rows x cols. The environment is this process's, with each "NAME=value"
// of env put in its place. False (with the reason in error) when nothing could be started;
// a program that exists but cannot be executed starts a child that reports it on its
// terminal and exits with 127.
bool PtySpawn(PtyChild& child, const std::vector<std::string>& argv,
              const std::vector<std::string>& env, int rows, int cols, std::string& error);

// What PtyPoll found ready.
enum PtyReady : unsigned {
    kPtyNothing = 0,
    kPtyOutput = 1,  // the child wrote something, or its side closed: PtyRead
    kPtyOther = 2,   // otherFd has input
};

// Waits up to timeoutMs (-1: no limit) for output of the child or input on otherFd (-1: none),
// writing pending bytes for the child as it can take them. Returns PtyReady bits.
unsigned PtyPoll(PtyChild& child, int otherFd, int timeoutMs);

// Reads what the child wrote, without waiting: the number of bytes, 0 when there is nothing
// now, -1 when its side has closed (outputEnded is then set).
int PtyRead(PtyChild& child, uint8_t* buf, int cap);

// Queues bytes for the child's input and writes what the pseudo-terminal takes now.
void PtyWrite(PtyChild& child, std::string_view bytes);

// Gives the child's terminal a new size (rows x cols); the child is told by SIGWINCH.
void PtyResize(PtyChild& child, int rows, int cols);

// Closes our side and waits for the child to end; returns the exit status (as exitStatus).
int PtyFinish(PtyChild& child);

}  // namespace zk::platform
