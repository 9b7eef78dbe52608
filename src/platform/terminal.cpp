// The controlling terminal. All state lives in one struct; the signal handlers touch only
// its async-signal-safe parts (the precomposed restore string, the saved termios, flags and
// the wake-up pipe).
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <linux/tiocl.h>

#include "platform/io.h"

namespace zk::platform {
namespace {

constexpr int kProbeWaitMs = 150;
constexpr const char* kKittyPush = "\x1b[>27u";  // disambiguate, events, all keys, text
// Button presses and releases with the wheel (1000), reported in SGR form (1006), which has
// no coordinate limit and tells a release from a press.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

struct TermState {
    bool started = false;
    TermCaps caps;
    termios saved{};
    bool kittyPushed = false;            // our flags are on the terminal's stack
    bool mouseOn = false;                // mouse reporting asked for (TermMouse)
    volatile sig_atomic_t active = 0;    // raw mode and keyboard modes are in force
    volatile sig_atomic_t resized = 0;
    int wake[2] = {-1, -1};              // SIGWINCH writes a byte here to end a wait
    std::string early;                   // input read during the probe
    char restore[160] = {};
    size_t restoreLen = 0;
};

TermState g;

const int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                             SIGBUS,  SIGFPE, SIGABRT, SIGILL};

void ComposeRestore() {
    std::string s;
    if (g.kittyPushed) s += "\x1b[<u";
    s += "\x1b[0m\x1b[?1036l\x1b[?25h";
    if (g.caps.mouse) s += kMouseOff;
    std::memcpy(g.restore, s.data(), s.size());
    g.restoreLen = s.size();
}

void WriteAll(int fd, const char* p, size_t n) { (void)WriteFully(fd, p, n); }

void OnFatalSignal(int sig) {
    int saved = errno;
    if (g.active) {
        g.active = 0;
        WriteAll(STDOUT_FILENO, g.restore, g.restoreLen);
        tcsetattr(STDIN_FILENO, TCSADRAIN, &g.saved);
    }
    errno = saved;
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns, with the default action
}

void OnResize(int) {
    int saved = errno;
    g.resized = 1;
    if (g.wake[1] >= 0) {
        char b = 1;
        ssize_t r = write(g.wake[1], &b, 1);
        (void)r;
    }
    errno = saved;
}

void InstallHandlers() {
    static char altStack[1 << 16];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnFatalSignal;
    sa.sa_flags = SA_ONSTACK;
    for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);

    if (pipe(g.wake) == 0) {
        for (int fd : g.wake) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    } else {
        g.wake[0] = g.wake[1] = -1;
    }
    struct sigaction wa{};
    sigemptyset(&wa.sa_mask);
    wa.sa_handler = OnResize;
    wa.sa_flags = 0;  // no SA_RESTART: a resize interrupts the wait
    sigaction(SIGWINCH, &wa, nullptr);

    std::atexit([] { TermRestore(); });
}

bool EnterRaw() {
    termios raw = g.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0;
}

// Sends the keyboard protocol query and DA1, then reads until the DA1 reply or the wait
// runs out. Replies are taken out; everything else is kept as input.
bool ProbeKitty() {
    TermWrite("\x1b[?u\x1b[c");
    std::string got;
    int64_t end = NowMs() + kProbeWaitMs;
    bool kitty = false, done = false;
    while (!done) {
        int64_t left = end - NowMs();
        if (left <= 0) break;
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        int pr = poll(&pfd, 1, static_cast<int>(left));
        if (pr < 0 && errno == EINTR) continue;
        if (pr <= 0 || !(pfd.revents & POLLIN)) break;
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        // Take out complete replies `CSI ? params u` and `CSI ? params c`.
        size_t i = 0;
        std::string keep;
        while (i < got.size()) {
            if (got.compare(i, 3, "\x1b[?") == 0) {
                size_t j = i + 3;
                while (j < got.size() && ((got[j] >= '0' && got[j] <= '9') || got[j] == ';'))
                    ++j;
                if (j >= got.size()) {  // reply still arriving
                    keep.append(got, i, std::string::npos);
                    i = got.size();
                    break;
                }
                if (got[j] == 'u' || got[j] == 'c') {
                    if (got[j] == 'u') kitty = true;
                    else done = true;
                    i = j + 1;
                    continue;
                }
            }
            keep.push_back(got[i++]);
        }
        got.swap(keep);
    }
    g.early += got;
    return kitty;
}

}  // namespace

const TermCaps& TermStart() {
    if (g.started) return g.caps;
    g.started = true;
    const char* ct = std::getenv("COLORTERM");
    g.caps.trueColor = ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
    const char* nc = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    g.caps.mono = (nc && *nc) || (term && std::strcmp(term, "dumb") == 0);
    g.caps.isTty = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (!g.caps.isTty) return g.caps;
    if (tcgetattr(STDIN_FILENO, &g.saved) != 0) {
        g.caps.isTty = false;
        return g.caps;
    }
    char sub = TIOCL_GETSHIFTSTATE;
    g.caps.linuxVt = ioctl(STDIN_FILENO, TIOCLINUX, &sub) == 0;
    // The Linux console reports the mouse only in the old byte form, and only through gpm;
    // ZELKOVAN_MOUSE=0 keeps the terminal's own selection.
    const char* mouse = std::getenv("ZELKOVAN_MOUSE");
    g.caps.mouse = !g.caps.linuxVt && !(mouse && std::strcmp(mouse, "0") == 0);

    ComposeRestore();
    InstallHandlers();
    if (!EnterRaw()) {
        g.caps.isTty = false;
        return g.caps;
    }
    g.active = 1;
    TermWrite("\x1b[?1036h");
    if (ProbeKitty()) {
        TermWrite(kKittyPush);
        g.kittyPushed = true;
        g.caps.kitty = true;
        ComposeRestore();  // not atomic, but a signal before this point pops nothing pushed
    }
    g.mouseOn = g.caps.mouse;
    if (g.mouseOn) TermWrite(kMouseOn);
    return g.caps;
}

const TermCaps& TermCapabilities() { return g.caps; }

void TermRestore() {
    if (!g.active) return;
    g.active = 0;
    WriteAll(STDOUT_FILENO, g.restore, g.restoreLen);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g.saved);
}

void TermResume() {
    if (!g.started || !g.caps.isTty || g.active) return;
    if (!EnterRaw()) return;
    g.active = 1;
    TermWrite("\x1b[?1036h");
    if (g.mouseOn) TermWrite(kMouseOn);
    if (g.kittyPushed) TermWrite(kKittyPush);
}

void TermMouse(bool on) {
    if (!g.caps.mouse || on == g.mouseOn) return;
    g.mouseOn = on;
    if (g.active) TermWrite(on ? kMouseOn : kMouseOff);
}

bool TermActive() { return g.active != 0; }

void TermWrite(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

int TermRead(uint8_t* buf, int cap, int timeoutMs) {
    if (cap <= 0) return 0;
    if (!g.early.empty()) {
        size_t n = std::min(g.early.size(), static_cast<size_t>(cap));
        std::memcpy(buf, g.early.data(), n);
        g.early.erase(0, n);
        return static_cast<int>(n);
    }
    int64_t end = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    while (true) {
        pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {g.wake[0], POLLIN, 0}};
        int left = -1;
        if (end >= 0) {
            int64_t l = end - NowMs();
            left = l > 0 ? static_cast<int>(l) : 0;
        }
        int pr = poll(pfd, g.wake[0] >= 0 ? 2 : 1, left);
        if (pr < 0) {
            if (errno == EINTR) {
                if (g.resized) return 0;
                continue;
            }
            return -1;
        }
        if (g.wake[0] >= 0 && (pfd[1].revents & POLLIN)) {
            char drain[16];
            while (read(g.wake[0], drain, sizeof drain) > 0) {}
            return 0;
        }
        if (pr == 0) return 0;
        if (pfd[0].revents & POLLIN) {
            ssize_t n = read(STDIN_FILENO, buf, static_cast<size_t>(cap));
            if (n > 0) return static_cast<int>(n);
            if (n == 0) return -1;
            if (errno == EINTR || errno == EAGAIN) continue;
            return -1;
        }
        if (pfd[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
    }
}

int TermInputFd() { return STDIN_FILENO; }

bool TermSize(int& rows, int& cols) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 &&
        ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) != 0)
        return false;
    if (ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

bool TermAskForSize(int rows, int cols, int waitMs) {
    TermWrite("\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t");
    const int64_t until = NowMs() + waitMs;
    for (;;) {
        if (TermTakeResize()) return true;
        if (NowMs() >= until) return false;
        SleepMs(10);
    }
}

bool TermTakeResize() {
    if (!g.resized) return false;
    g.resized = 0;
    return true;
}

int TermVtShiftState() {
    if (!g.caps.linuxVt) return -1;
    char c = TIOCL_GETSHIFTSTATE;
    if (ioctl(STDIN_FILENO, TIOCLINUX, &c) != 0) return -1;
    return static_cast<unsigned char>(c);
}

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace zk::platform
