// The controlling terminal. All state lives in one struct. The program's modes are set up by
// one pair of strings composed from that state, the set-up and the restore, so that every way
// in (start, the first screen, a continue after a stop) and every way out (exit, a signal, a
// stop) agree on them. The signal handlers touch only async-signal-safe parts: the two
// precomposed strings, the saved and raw termios, flags and the wake-up pipe.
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

#include "platform/codeset.h"
#include "platform/io.h"
#include "platform/keys.h"

namespace zk::platform {
namespace {

constexpr const char* kKittyPush = "\x1b[>27u";  // disambiguate, events, all keys, text
constexpr const char* kKittyPop = "\x1b[<u";
// Button presses and releases with the wheel (1000), reported in SGR form (1006), which has
// no coordinate limit and tells a release from a press.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";
constexpr const char* kAltScreenOn = "\x1b[?1049h";
constexpr const char* kAltScreenOff = "\x1b[?1049l";
constexpr const char* kDa1 = "\x1b[c";
// How long the answers to the start-up query are still waited for at exit, and how long the
// exit waits for them at most.
constexpr int kLateAnswerMs = 2000;
constexpr int kExitAnswerWaitMs = 500;
// How long the exit waits for the release of a mouse button still held down.
constexpr int kButtonReleaseWaitMs = 1500;

constexpr size_t kModesCap = 160;

// A precomposed string the signal handlers write; two copies, so that one is always whole
// while the other is being composed.
struct Precomposed {
    char text[2][kModesCap] = {};
    size_t len[2] = {};
    volatile sig_atomic_t current = 0;
};

struct TermState {
    bool started = false;
    TermCaps caps;
    termios saved{};
    termios raw{};
    // What the program has asked for; the set-up and restore strings follow from these.
    bool onScreen = false;      // the program's screen (the alternate screen) is in use
    bool mouseOn = false;       // mouse reporting asked for (TermMouse)
    bool plainConsole = false;  // the Linux console (TERM=linux or its shift state answers)
    // The answers to the kitty query and DA1 sent at start.
    int answersDue = 0;  // DA1 answers still to come
    int64_t probeSentMs = 0;
    // The one parser of the input: keys, mouse reports (and the buttons held) and replies.
    KeyDecoder input;
    // The set-up, the start-up query and the switch to the program's screen wait for the
    // first output (normally the first frame), so that they reach the terminal in one write.
    std::string pendingOut;
    bool queryPending = false;         // the query is in pendingOut
    volatile sig_atomic_t active = 0;  // raw mode and the program's modes are in force
    // The set-up has reached the terminal: until then there is nothing to give back (a
    // restore then would reset modes the user had set, and restore states never saved).
    volatile sig_atomic_t setUpSent = 0;
    volatile sig_atomic_t suspended = 0;  // given back for a stop, to be taken at continue
    volatile sig_atomic_t resized = 0;
    int wake[2] = {-1, -1};       // SIGWINCH and SIGCONT write a byte here to end a wait
    bool keySignalsHeld = false;  // SIGINT and SIGQUIT held since TermRestore (HoldKeySignals)
    sigset_t beforeHeld{};        // the signal mask before that
    Precomposed setUp, restore;
    volatile SignalCleanup cleanup = nullptr;
};

TermState g;

// Every catchable signal whose default action ends the process.
const int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

bool KittyPushed() { return g.onScreen && g.caps.kitty; }

// The private modes the program sets (Alt as an Esc prefix, the cursor, the mouse when it is
// wanted, the alternate screen once it is used), as the parameter list of XTSAVE and
// XTRESTORE.
std::string SavedModes() {
    std::string list = "1036;25";
    if (g.caps.mouse) list += ";1000;1006";
    if (g.onScreen) list += ";1049";
    return list;
}

// XTSAVE (CSI ? Pm s) or XTRESTORE (CSI ? Pm r) of the modes in `list`; nothing on the
// Linux console.
std::string ModesSequence(const std::string& list, char op) {
    return list.empty() || g.plainConsole ? std::string() : "\x1b[?" + list + op;
}

// The bytes that put the terminal into the program's modes. The modes' states before are
// saved first, so that the restore gives each back as it was found (xterm's
// metaSendsEscape, say, that the user had on), not merely off.
std::string SetUpString() {
    std::string s = ModesSequence(SavedModes(), 's');
    s += "\x1b[?1036h";
    if (g.onScreen) s += kAltScreenOn;
    if (KittyPushed()) s += kKittyPush;  // after entering: each screen has its own stack
    if (g.mouseOn) s += kMouseOn;
    return s;
}

// The bytes that give the terminal back, in the reverse order. With `query`, DA1 follows
// the pop, so that its answer marks the end of whatever the terminal sent under the flags.
std::string RestoreString(bool query) {
    std::string s;
    if (g.mouseOn) s += kMouseOff;
    if (KittyPushed()) s += kKittyPop;
    if (query) s += kDa1;
    s += "\x1b[0m\x1b(B\x1b[?1036l\x1b[?25h";
    // The Linux console may have no alternate screen to leave: there the program's screen is
    // cleared instead (harmless where it has one).
    if (g.onScreen && g.plainConsole) s += "\x1b[H\x1b[2J";
    if (g.onScreen) s += kAltScreenOff;
    s += "\x1b[0m";  // the normal screen's last words come in the terminal's own colours
    // Last, the saved states: a terminal that knows XTRESTORE ends as it began, one that does
    // not keeps the resets above.
    s += ModesSequence(SavedModes(), 'r');
    return s;
}

void Store(Precomposed& p, const std::string& s) {
    const int next = 1 - p.current;
    const size_t n = std::min(s.size(), kModesCap);
    std::memcpy(p.text[next], s.data(), n);
    p.len[next] = n;
    p.current = next;
}

void Compose() {
    Store(g.setUp, SetUpString());
    Store(g.restore, RestoreString(false));
}

void WritePrecomposed(const Precomposed& p) {
    const int i = p.current;
    (void)WriteFully(STDOUT_FILENO, p.text[i], p.len[i]);
}

void Wake() {
    if (g.wake[1] >= 0) {
        char b = 1;
        ssize_t r = write(g.wake[1], &b, 1);
        (void)r;
    }
}

// Restores the terminal from a signal handler: no waiting for answers, input pending is
// dropped (it was meant for the program).
void RestoreFromHandler() {
    if (!g.active) return;
    g.active = 0;
    if (g.setUpSent) WritePrecomposed(g.restore);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g.saved);
}

void Handle(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

// Takes the default action of sig now, from its own handler (where sig is blocked).
void RaiseDefault(int sig) {
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

void OnEndingSignal(int sig) {
    int saved = errno;
    RestoreFromHandler();
    if (SignalCleanup fn = g.cleanup) fn();
    errno = saved;
    RaiseDefault(sig);  // the program ends as that signal ends it
}

// Takes the terminal again after a stop (from a handler).
void TakeBackFromHandler() {
    if (!g.suspended) return;
    g.suspended = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g.raw);
    // A set-up still waiting for the first output goes out with it, once.
    if (g.setUpSent) WritePrecomposed(g.setUp);
    g.active = 1;
}

void OnStop(int) {
    int saved = errno;
    if (g.active) {
        RestoreFromHandler();
        g.suspended = 1;
    }
    RaiseDefault(SIGTSTP);  // stops here; SIGCONT's handler takes the terminal again
    // An orphaned process group is not stopped: then nothing else takes the terminal back.
    TakeBackFromHandler();
    Handle(SIGTSTP, OnStop, SA_ONSTACK);
    g.resized = 1;
    Wake();
    errno = saved;
}

void OnContinue(int) {
    int saved = errno;
    if (g.suspended) {
        TakeBackFromHandler();
    } else if (g.active) {
        // Stopped some other way (SIGSTOP); the job's shell may have set its own modes.
        tcsetattr(STDIN_FILENO, TCSADRAIN, &g.raw);
    }
    g.resized = 1;  // the terminal shows something else now: repaint it all
    Wake();
    errno = saved;
}

void OnResize(int) {
    int saved = errno;
    g.resized = 1;
    Wake();
    errno = saved;
}

void InstallHandlers() {
    static char altStack[1 << 16];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);

    for (int sig : kEndingSignals) Handle(sig, OnEndingSignal, SA_ONSTACK);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Handle(sig, OnEndingSignal, SA_ONSTACK);
    Handle(SIGTSTP, OnStop, SA_ONSTACK);

    if (pipe(g.wake) == 0) {
        for (int fd : g.wake) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    } else {
        g.wake[0] = g.wake[1] = -1;
    }
    // No SA_RESTART: a resize or a continue interrupts the wait.
    Handle(SIGWINCH, OnResize, 0);
    Handle(SIGCONT, OnContinue, 0);

    std::atexit([] { TermRestore(); });
}

termios RawFrom(const termios& t) {
    termios raw = t;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// The kitty protocol answered: its flags go on the program's screen when that is in use
// (or as soon as it is).
void KittyAnswered() {
    if (g.caps.kitty) return;
    g.caps.kitty = true;
    g.input.kitty = true;
    Compose();
    if (g.active && g.onScreen) TermWrite(kKittyPush);
}

// The one reader of the input: waits until `end` (NowMs; -1: no limit) for input and reads
// what is there. The count read; 0 when the time is over, or with `woken` when the screen
// must be redrawn (a resize, a continue after a stop); -1 at end of input.
int ReadInput(uint8_t* buf, size_t cap, int64_t end, bool woken) {
    const bool wakes = woken && g.wake[0] >= 0;
    for (;;) {
        int left = -1;
        if (end >= 0) {
            const int64_t l = end - NowMs();
            left = l > 0 ? static_cast<int>(l) : 0;
        }
        pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {g.wake[0], POLLIN, 0}};
        const int pr = poll(pfd, wakes ? 2 : 1, left);
        if (pr < 0) {
            if (errno != EINTR) return -1;
            if (woken && g.resized) return 0;
            continue;
        }
        if (wakes && (pfd[1].revents & POLLIN)) {
            char drain[16];
            while (read(g.wake[0], drain, sizeof drain) > 0) {}
            return 0;
        }
        if (pr == 0) return 0;
        if (pfd[0].revents & POLLIN) {
            const ssize_t n = read(STDIN_FILENO, buf, cap);
            if (n > 0) return static_cast<int>(n);
            if (n == 0) return -1;
            if (errno == EINTR || errno == EAGAIN) continue;
            return -1;
        }
        if (pfd[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
    }
}

// Runs n bytes read (none: only time has passed) through the parser; the keys go to got, the
// replies stay for TakeReplies.
void Parse(const uint8_t* data, int n, TermKeys& got) {
    KeyDecoder& d = g.input;
    const int64_t now = NowMs();
    if (n > 0) KeyFeed(d, data, n, now, got.keys);
    KeyTimeout(d, now, got.keys);
    got.unmapped.insert(got.unmapped.end(), d.unmapped.begin(), d.unmapped.end());
    got.typed.insert(got.typed.end(), d.typed.begin(), d.typed.end());
    got.mouse.insert(got.mouse.end(), d.mouse.begin(), d.mouse.end());
    d.unmapped.clear();
    d.typed.clear();
    d.mouse.clear();
}

// Takes the replies parsed: the number of DA1 answers among them. The kitty protocol's answer
// counts while the start-up query is due and `kitty` allows it.
int TakeReplies(bool kitty) {
    int answers = 0;
    for (Reply r : g.input.replies) {
        if (r == Reply::DeviceAttributes) ++answers;
        if (r == Reply::KittyFlags && kitty && g.answersDue > 0) KittyAnswered();
    }
    g.input.replies.clear();
    return answers;
}

void CountAnswers(int answers) { g.answersDue = std::max(0, g.answersDue - answers); }

// At exit: reads the input that comes before `end` (one read) and drops it, counting the DA1
// answers in it off `due`. False once the time is over or the input has ended.
bool DropInput(int64_t end, int& due) {
    uint8_t buf[256];
    const int n = ReadInput(buf, sizeof buf, end, false);
    if (n <= 0) return false;
    TermKeys dropped;
    Parse(buf, n, dropped);
    due -= TakeReplies(false);
    return true;
}

// At exit, with a button held down (a click whose press ended the program): the terminal
// reports its release for as long as reporting is on, and a report that came after the
// terminal was given back would land on the user's prompt. So the release is waited for
// (briefly) and dropped, before reporting is turned off.
void AwaitButtonRelease() {
    const int64_t end = NowMs() + kButtonReleaseWaitMs;
    int due = g.answersDue;
    while (g.input.buttonDown && DropInput(end, due)) {}
    g.answersDue = std::max(0, due);
}

// At exit: reads (and drops) input until `due` DA1 answers have come or the wait is over.
void AwaitAnswers(int due) {
    const int64_t end = NowMs() + kExitAnswerWaitMs;
    while (due > 0 && DropInput(end, due)) {}
}

}  // namespace

const TermCaps& TermStart() {
    if (g.started) return g.caps;
    g.started = true;
    std::string codeset;
    g.caps.codeset = DetectCodeset(codeset);
    std::snprintf(g.caps.codesetName, sizeof g.caps.codesetName, "%s", codeset.c_str());
    // Text typed on a terminal that does not speak UTF-8 comes in the locale's codeset.
    g.input.eightBit = g.caps.codeset != Codeset::Utf8;
    if (g.input.eightBit) g.input.high = CodesetHighBytes(g.caps.codeset, codeset);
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
    g.raw = RawFrom(g.saved);
    char sub = TIOCL_GETSHIFTSTATE;
    g.caps.linuxVt = ioctl(STDIN_FILENO, TIOCLINUX, &sub) == 0;
    g.plainConsole = g.caps.linuxVt || (term && std::strncmp(term, "linux", 5) == 0);
    // The Linux console reports the mouse only in the old byte form, and only through gpm;
    // ZELKOVAN_MOUSE=0 keeps the terminal's own selection.
    const char* mouse = std::getenv("ZELKOVAN_MOUSE");
    g.caps.mouse = !g.caps.linuxVt && !(mouse && std::strcmp(mouse, "0") == 0);
    g.mouseOn = g.caps.mouse;

    Compose();
    InstallHandlers();
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &g.raw) != 0) {
        g.caps.isTty = false;
        return g.caps;
    }
    g.active = 1;
    // The answers come whenever the terminal sends them; TermRead takes them out.
    g.pendingOut = SetUpString() + "\x1b[?u" + kDa1;
    g.queryPending = true;
    return g.caps;
}

const TermCaps& TermCapabilities() { return g.caps; }

void TermEnterScreen() {
    if (g.onScreen || !g.caps.isTty) return;
    g.onScreen = true;
    Compose();
    if (!g.active) return;
    g.pendingOut += ModesSequence("1049", 's');
    g.pendingOut += kAltScreenOn;
    if (KittyPushed()) g.pendingOut += kKittyPush;
}

namespace {

// The keys' ending signals (Ctrl-C, Ctrl-\) are held from the moment the terminal is given
// back: the program is ending then, and it ends as its exit began (its last line written,
// its own status) rather than by a key typed meanwhile, once the line discipline makes
// signals of keys again. They wait until TermResume; at exit they go with the program.
void HoldKeySignals() {
    if (g.keySignalsHeld) return;
    sigset_t keys;
    sigemptyset(&keys);
    sigaddset(&keys, SIGINT);
    sigaddset(&keys, SIGQUIT);
    sigprocmask(SIG_BLOCK, &keys, &g.beforeHeld);
    g.keySignalsHeld = true;
}

}  // namespace

void TermRestore() {
    if (!g.active) return;
    HoldKeySignals();
    // What still waits for the first output never reached the terminal: it is dropped, and
    // there is nothing to give back but the termios.
    g.pendingOut.clear();
    g.queryPending = false;
    if (!g.setUpSent) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g.saved);
        g.active = 0;
        return;
    }
    // Answers still due would land on the user's prompt: wait for them (briefly), and mark
    // with one more DA1 the end of what the terminal sent under the keyboard flags.
    if (g.mouseOn && g.input.buttonDown) AwaitButtonRelease();
    int due = 0;
    if (g.answersDue > 0 && NowMs() - g.probeSentMs < kLateAnswerMs) due += g.answersDue;
    const bool query = KittyPushed();
    if (query) ++due;
    const std::string s = RestoreString(query);
    // The terminal counts as the program's until it is all given back: a signal that ends the
    // program meanwhile restores it once more (harmless) rather than not at all. A stop waits
    // until then, or its continue would set the terminal up again behind this.
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &old);
    TermWrite(s);
    if (due > 0) {
        AwaitAnswers(due);
        g.answersDue = 0;
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g.saved);
    g.active = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TermResume() {
    if (!g.started || !g.caps.isTty || g.active) return;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &g.raw) != 0) return;
    if (g.keySignalsHeld) {
        sigprocmask(SIG_SETMASK, &g.beforeHeld, nullptr);
        g.keySignalsHeld = false;
    }
    g.active = 1;
    g.setUpSent = 1;
    TermWrite(SetUpString());
    g.resized = 1;
}

void TermSuspend() {
    if (!g.active) return;
    kill(0, SIGTSTP);  // the stop handler gives the terminal back, and takes it at continue
}

void TermMouse(bool on) {
    if (!g.caps.mouse || on == g.mouseOn) return;
    g.mouseOn = on;
    Compose();
    if (g.active) TermWrite(on ? kMouseOn : kMouseOff);
}

void TermSetSignalCleanup(SignalCleanup fn) { g.cleanup = fn; }

void TermWrite(std::string_view bytes) {
    if (g.pendingOut.empty()) {
        (void)WriteFully(STDOUT_FILENO, bytes.data(), bytes.size());
        return;
    }
    std::string all;
    all.swap(g.pendingOut);
    all.append(bytes);
    g.setUpSent = 1;
    (void)WriteFully(STDOUT_FILENO, all.data(), all.size());
    if (g.queryPending) {
        g.queryPending = false;
        g.answersDue = 1;
        g.probeSentMs = NowMs();
    }
}

int TermReadKeys(int timeoutMs, TermKeys& got) {
    // Held output goes out before the program waits (a mere look at the input leaves it).
    if (timeoutMs != 0 && !g.pendingOut.empty()) TermWrite({});
    KeyDecoder& d = g.input;
    const int64_t end = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    for (;;) {
        const int64_t now = NowMs();
        int64_t until = end;
        if (const int esc = KeyNextDeadline(d, now); esc >= 0 && (until < 0 || now + esc < until))
            until = now + esc;
        // The console's shift state has no events: look at it a few times a second.
        if (g.caps.linuxVt && (until < 0 || until > now + 50)) until = now + 50;
        const size_t keysBefore = got.keys.size();
        const bool altBefore = KeyAltHeld(d);
        uint8_t buf[512];
        const int n = ReadInput(buf, sizeof buf, until, true);
        Parse(buf, n, got);
        const bool replied = !d.replies.empty();
        CountAnswers(TakeReplies(true));
        if (g.caps.linuxVt) d.vtShift = std::max(0, TermVtShiftState());
        if (n < 0) return -1;
        // Only replies came: wait on for input, as long as asked.
        const bool onlyReplies = n > 0 && replied && got.keys.size() == keysBefore &&
                                 d.pending.empty() && KeyAltHeld(d) == altBefore;
        if (!onlyReplies || (end >= 0 && NowMs() >= end)) return 0;
    }
}

int TermKeyDeadline() { return KeyNextDeadline(g.input, NowMs()); }

bool TermAltHeld() { return KeyAltHeld(g.input); }

int TermInputFd() { return STDIN_FILENO; }

bool TermSize(int& rows, int& cols) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 && ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) != 0)
        return false;
    if (ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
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
