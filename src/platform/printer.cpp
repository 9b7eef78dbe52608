// The printer: a file or device appended to, or a command fed through a pipe.
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/io.h"

namespace zk::platform {

namespace {

struct Target {
    bool pipe = false;
    std::string where;  // path, or the command line
};

Target PrinterTarget() {
    const char* v = std::getenv("LPT1");
    if (!v || !*v) return {true, "lp"};
    if (v[0] == '|') return {true, std::string(v + 1)};
    return {false, std::string(v)};
}

// The program a command line starts with, found as the shell would find it.
bool CommandExists(const std::string& cmd) {
    size_t b = cmd.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    size_t e = cmd.find_first_of(" \t;|&<>", b);
    std::string prog = cmd.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (prog.empty()) return false;
    auto executable = [](const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
    };
    if (prog.find('/') != std::string::npos) return executable(prog);
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t i = 0;
    while (i <= dirs.size()) {
        size_t j = dirs.find(':', i);
        if (j == std::string::npos) j = dirs.size();
        const std::string dir = j > i ? dirs.substr(i, j - i) : std::string(".");
        if (executable(dir + "/" + prog)) return true;
        i = j + 1;
    }
    return false;
}

constexpr int kCommandWaitMs = 2000;  // how long an ending job waits for its command

struct PrinterState {
    PrintJob current;
    std::string queued;             // bytes of the current job the printer has not taken yet
    std::vector<pid_t> unfinished;  // commands of earlier jobs still running
    struct sigaction oldPipe {};
    int jobsOpen = 0;
};
PrinterState Printer;

// Writing to a command that has ended must fail with EPIPE rather than end this program.
void IgnorePipeSignal() {
    if (Printer.jobsOpen++ == 0) {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ign, &Printer.oldPipe);
    }
}

void RestorePipeSignal() {
    if (--Printer.jobsOpen == 0) sigaction(SIGPIPE, &Printer.oldPipe, nullptr);
}

// Collects the commands of earlier jobs that have ended since.
void ReapUnfinished() {
    auto& u = Printer.unfinished;
    for (size_t i = 0; i < u.size();) {
        int status;
        if (waitpid(u[i], &status, WNOHANG) != 0) {
            u[i] = u.back();
            u.pop_back();
        } else {
            ++i;
        }
    }
}

// Sends queued bytes until they are all out, the job fails, or input arrives on keysFd.
// False when the job failed.
bool SendQueued(PrintJob& job, int keysFd) {
    std::string& q = Printer.queued;
    size_t done = 0;
    bool ok = true;
    while (done < q.size()) {
        const ssize_t k = write(job.fd, q.data() + done, q.size() - done);
        if (k > 0) {
            done += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd[2] = {{job.fd, POLLOUT, 0}, {keysFd, POLLIN, 0}};
            const int r = poll(pfd, keysFd >= 0 ? 2 : 1, -1);
            if (r < 0 && errno != EINTR) {
                ok = false;
                break;
            }
            if (keysFd >= 0 && (pfd[1].revents & (POLLIN | POLLHUP | POLLERR))) break;
            continue;
        }
        ok = false;
        break;
    }
    q.erase(0, done);
    if (!ok) {
        job.failed = true;
        q.clear();
    }
    return ok;
}

}  // namespace

bool PrinterCanDeliver() {
    ReapUnfinished();
    Target t = PrinterTarget();
    if (t.pipe) return CommandExists(t.where);
    if (access(t.where.c_str(), F_OK) == 0) return access(t.where.c_str(), W_OK) == 0;
    size_t k = t.where.rfind('/');
    std::string dir = k == std::string::npos ? "." : (k == 0 ? "/" : t.where.substr(0, k));
    return access(dir.c_str(), W_OK | X_OK) == 0;
}

bool PrintJobOpen(PrintJob& job) {
    job = PrintJob{};
    Target t = PrinterTarget();
    if (!t.pipe) {
        // Opened without waiting: a FIFO that no one reads fails at once (ENXIO, the printer
        // is not ready) instead of holding the open until a reader comes. A device or a FIFO
        // that takes output slowly is then waited for with the keys in view, as a command's
        // pipe is (a regular file never makes a write wait).
        job.fd =
            open(t.where.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
        if (job.fd < 0) return false;
        job.open = true;
        return true;
    }
    if (!CommandExists(t.where)) return false;
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return false;
    }
    if (pid == 0) {
        // The command's own messages would land on the screen; only its result counts.
        dup2(p[0], 0);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl("/bin/sh", "sh", "-c", t.where.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[0]);
    // Never blocking: a command that takes nothing must not hold up the program writing to it.
    fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
    job.fd = p[1];
    job.pid = pid;
    job.open = true;
    IgnorePipeSignal();
    return true;
}

bool PrintJobWrite(PrintJob& job, const void* data, size_t n) {
    if (!job.open || job.failed) return false;
    if (!WriteFully(job.fd, data, n)) {
        job.failed = true;
        return false;
    }
    return true;
}

bool PrintJobClose(PrintJob& job) {
    if (!job.open) return false;
    bool ok = !job.failed;
    if (close(job.fd) != 0) ok = false;
    if (job.pid > 0) {
        int status = 0;
        while (waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
        RestorePipeSignal();
    }
    job = PrintJob{};
    return ok;
}

bool PrinterWrite(std::string_view bytes, int keysFd) {
    ReapUnfinished();
    if (!Printer.current.open) {
        Printer.queued.clear();
        if (!PrintJobOpen(Printer.current)) return false;
    }
    if (Printer.current.failed) return false;
    Printer.queued.append(bytes);
    return SendQueued(Printer.current, keysFd);
}

bool PrinterWouldWait() {
    if (!Printer.current.open || Printer.current.failed) return false;
    if (!Printer.queued.empty()) return true;
    pollfd p{Printer.current.fd, POLLOUT, 0};
    int n;
    do {
        n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

JobEnd PrinterEndJob(bool abort, int keysFd) {
    ReapUnfinished();
    PrintJob& job = Printer.current;
    if (!job.open) return JobEnd::Done;
    if (!abort && !job.failed) SendQueued(job, keysFd);
    Printer.queued.clear();
    bool ok = !job.failed;
    if (close(job.fd) != 0) ok = false;
    JobEnd end = ok ? JobEnd::Done : JobEnd::Failed;
    if (job.pid > 0) {
        RestorePipeSignal();
        int status = 0;
        pid_t r = 0;
        for (int waited = 0;
             (r = waitpid(job.pid, &status, WNOHANG)) == 0 && waited < kCommandWaitMs; waited += 10)
            SleepMs(10);
        if (r == 0) {
            Printer.unfinished.push_back(job.pid);
            end = JobEnd::Running;
        } else if (r > 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
            end = JobEnd::CommandFailed;
        }
    }
    job = PrintJob{};
    return end;
}

}  // namespace zk::platform
