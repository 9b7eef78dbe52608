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

struct PrinterState {
    PrintJob current;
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

}  // namespace

bool PrinterCanDeliver() {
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
        job.fd = open(t.where.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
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
        while (waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
        RestorePipeSignal();
    }
    job = PrintJob{};
    return ok;
}

bool PrinterWrite(std::string_view bytes) {
    if (!Printer.current.open && !PrintJobOpen(Printer.current)) return false;
    return PrintJobWrite(Printer.current, bytes.data(), bytes.size());
}

bool PrinterWouldWait() {
    if (!Printer.current.open || Printer.current.failed) return false;
    pollfd p{Printer.current.fd, POLLOUT, 0};
    int n;
    do {
        n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

bool PrinterEndJob() {
    if (!Printer.current.open) return true;
    return PrintJobClose(Printer.current);
}

}  // namespace zk::platform
