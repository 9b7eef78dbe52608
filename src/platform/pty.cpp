/*
 * Starts a program on a pseudo-terminal, passes bytes between it and the caller, and collects its
 * exit status. PtySpawn fills a PtyChild, which carries all the state the later calls share. Input
 * waits in toChild until the terminal takes it: PtyWrite tries at once, and PtyPoll sends the rest
 * as room appears. PtyPoll reports output, PtyRead fetches it until it returns -1, and PtyFinish
 * then closes the master and reaps the child.
 */
#include "platform/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zk::platform {

namespace {

// The child's side of the start, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(char* const* argv, char* const* envp) {
    // Dispositions and the mask the shell set up are its own business, not the program's.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // An ignored signal stays ignored across execve, so without this the program could inherit,
    // for example, the SIG_IGN that an open printer job sets for SIGPIPE.
    for (int sig :
         {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Descriptors 0 to 2 are the new terminal, set up by forkpty; everything above them is closed
    // to the program.
    close_range(3, ~0U, 0);
    execve(argv[0], argv, envp);
    // Reached only when execve failed; errno is saved before another call can change it.
    int err = errno;
    const char* msg1 = "Cannot run ";
    const char* msg3 = strerror(err);
    (void)!write(STDERR_FILENO, msg1, strlen(msg1));
    (void)!write(STDERR_FILENO, argv[0], strlen(argv[0]));
    (void)!write(STDERR_FILENO, ": ", 2);
    (void)!write(STDERR_FILENO, msg3, strlen(msg3));
    (void)!write(STDERR_FILENO, "\r\n", 2);
    _exit(127);
}

// Sends from the front of the queue until it is empty or the terminal refuses more. If 60 of 100
// bytes are taken, the other 40 move to the front and are tried again.
void FlushToChild(PtyChild& child) {
    while (!child.toChild.empty() && child.master >= 0) {
        ssize_t n = write(child.master, child.toChild.data(), child.toChild.size());
        if (n > 0) {
            child.toChild.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Full (the child reads nothing just now) or gone: keep what is left for later, or
        // drop it when the child's side is closed.
        if (n < 0 && errno != EAGAIN) child.toChild.clear();
        return;
    }
}

// Follows the shell's convention: exit code 3 gives 3, death by signal 9 gives 137.
int StatusCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

bool PtySpawn(PtyChild& child, const std::vector<std::string>& argv,
              const std::vector<std::string>& env, int rows, int cols, std::string& error) {
    child = PtyChild{};
    if (argv.empty()) {
        error = "no program";
        return false;
    }
    // Everything the child needs is built before the fork.
    std::vector<std::string> envStrings;
    // Names are compared whole, up to the '=': TERM=x in env displaces an inherited TERM but
    // leaves TERMINFO alone.
    for (char** e = environ; e && *e; ++e) {
        std::string_view s(*e);
        std::string_view name = s.substr(0, s.find('='));
        bool replaced = false;
        for (const std::string& o : env)
            if (std::string_view(o).substr(0, o.find('=')) == name) replaced = true;
        if (!replaced) envStrings.emplace_back(s);
    }
    for (const std::string& o : env) envStrings.push_back(o);
    std::vector<char*> argp, envp;
    for (const std::string& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
    argp.push_back(nullptr);
    // These pointers lead into envStrings, so it must not grow or change from here to the fork.
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        error = std::string("cannot start a pseudo-terminal: ") + strerror(errno);
        return false;
    }
    if (pid == 0) ExecChild(argp.data(), envp.data());
    // A copy of the master inherited by another program would keep the terminal open after
    // PtyFinish closes ours.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    child.master = master;
    child.pid = pid;
    return true;
}

// kPtyNothing does not prove that the time has run out: a signal, or a wakeup that only sent
// queued input, also ends the wait early.
unsigned PtyPoll(PtyChild& child, int otherFd, int timeoutMs) {
    pollfd pfd[2];
    int n = 0;
    int masterIndex = -1, otherIndex = -1;
    if (child.master >= 0 && !child.outputEnded) {
        short events = POLLIN;
        // Asked for only while bytes are queued; a terminal with room is always writable, and poll
        // would return at once.
        if (!child.toChild.empty()) events |= POLLOUT;
        pfd[n] = {child.master, events, 0};
        masterIndex = n++;
    }
    if (otherFd >= 0) {
        pfd[n] = {otherFd, POLLIN, 0};
        otherIndex = n++;
    }
    if (n == 0) return kPtyNothing;
    int pr = poll(pfd, static_cast<nfds_t>(n), timeoutMs);
    if (pr <= 0) return kPtyNothing;
    unsigned ready = kPtyNothing;
    if (masterIndex >= 0) {
        short re = pfd[masterIndex].revents;
        if (re & POLLOUT) FlushToChild(child);
        // A hangup counts as output too, so that the caller goes on to PtyRead, which notes the
        // end.
        if (re & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ready |= kPtyOutput;
    }
    if (otherIndex >= 0 && (pfd[otherIndex].revents & (POLLIN | POLLHUP | POLLERR)))
        ready |= kPtyOther;
    return ready;
}

// cap must be above zero, since a read of zero bytes would be taken for the end of output.
int PtyRead(PtyChild& child, uint8_t* buf, int cap) {
    if (child.master < 0 || child.outputEnded) return -1;
    for (;;) {
        ssize_t n = read(child.master, buf, static_cast<size_t>(cap));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return 0;
        // EIO (Linux, once the last descriptor of the child's side closed) or end of file.
        child.outputEnded = true;
        child.toChild.clear();
        return -1;
    }
}

void PtyWrite(PtyChild& child, std::string_view bytes) {
    if (child.master < 0 || child.outputEnded) return;
    child.toChild.append(bytes);
    FlushToChild(child);
}

void PtyResize(PtyChild& child, int rows, int cols) {
    if (child.master < 0) return;
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // The kernel tells the child's foreground process group (SIGWINCH).
    ioctl(child.master, TIOCSWINSZ, &ws);
}

int PtyFinish(PtyChild& child) {
    // Closing comes before the wait: the hangup reaches a child still using the terminal, which
    // might otherwise never end.
    if (child.master >= 0) {
        close(child.master);
        child.master = -1;
    }
    if (child.pid > 0 && !child.reaped) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(child.pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        // Set even when waitpid fails, so a second call returns the stored status and never waits
        // on a pid that may have been reused.
        child.reaped = true;
        child.exitStatus = r == child.pid ? StatusCode(status) : -1;
    }
    return child.exitStatus;
}

}  // namespace zk::platform
