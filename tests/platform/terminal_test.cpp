// The terminal unit on a pseudo-terminal: each case runs in a child whose controlling
// terminal is the pty slave, so its start-up, signals and exit are real.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace zk::platform {
namespace {

const std::string kProbe = "\x1b[?u\x1b[c";
const std::string kRestore = "\x1b[0m\x1b(B\x1b[?1036l\x1b[?25h";

bool SameTermios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

struct PtyRun {
    int status = 0;
    std::string output;  // everything the child wrote to the terminal
    termios before{}, after{};
};

// Runs body in a child on a new pty; `answer` sees the output so far and may write input.
PtyRun RunOnPty(const std::function<int()>& body,
                const std::function<void(int master, const std::string& out)>& answer) {
    PtyRun run;
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        ADD_FAILURE() << "openpty";
        return run;
    }
    tcgetattr(slave, &run.before);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        if (login_tty(slave) != 0) _exit(100);
        _exit(body());
    }
    // The parent keeps its slave descriptor so the termios can be read after the child.
    bool done = false;
    while (true) {
        pollfd pfd{master, POLLIN, 0};
        if (poll(&pfd, 1, 20) > 0 && (pfd.revents & POLLIN)) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                run.output.append(buf, static_cast<size_t>(n));
                answer(master, run.output);
                continue;
            }
        }
        if (done) break;
        if (waitpid(pid, &run.status, WNOHANG) == pid) done = true;  // one more drain
    }
    tcgetattr(slave, &run.after);
    close(master);
    close(slave);
    return run;
}

// Answers the probe once: `reply` after the query and DA1 arrived.
std::function<void(int, const std::string&)> AnswerProbe(std::string reply) {
    auto answered = std::make_shared<bool>(false);
    return [reply, answered](int master, const std::string& out) {
        if (!*answered && out.find(kProbe) != std::string::npos) {
            *answered = true;
            ssize_t w = write(master, reply.data(), reply.size());
            (void)w;
        }
    };
}

bool IsRaw() {
    termios t{};
    tcgetattr(STDIN_FILENO, &t);
    return !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_iflag & (ICRNL | IXON));
}

TEST(Terminal, StartRestoreResumeAndExit) {
    PtyRun run = RunOnPty(
        [] {
            termios saved{};
            tcgetattr(STDIN_FILENO, &saved);
            const TermCaps& caps = TermStart();
            if (!caps.isTty || caps.kitty || caps.linuxVt) return 2;
            if (!IsRaw()) return 3;
            TermWrite("<FIRST>");  // the set-up and the query go out with the first output
            TermRestore();
            TermRestore();  // a second call does nothing
            termios now{};
            tcgetattr(STDIN_FILENO, &now);
            if (!SameTermios(now, saved)) return 4;
            TermResume();
            if (!IsRaw()) return 5;
            std::exit(0);  // the exit handler restores
        },
        AnswerProbe("\x1b[?1;2c"));
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_TRUE(SameTermios(run.before, run.after));
    EXPECT_NE(run.output.find("\x1b[?1036h"), std::string::npos);
    EXPECT_NE(run.output.find(kProbe), std::string::npos);
    EXPECT_LT(run.output.find(kProbe), run.output.find("<FIRST>"));
    EXPECT_EQ(run.output.find("\x1b[>27u"), std::string::npos);
    EXPECT_EQ(run.output.find("\x1b[?1049h"), std::string::npos);  // the normal screen
    size_t first = run.output.find(kRestore);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(run.output.find(kRestore, first + 1), std::string::npos) << "restored at exit";
    EXPECT_EQ(run.output.find(kRestore, run.output.find(kRestore, first + 1) + 1),
              std::string::npos)
        << "restored once per resume";
}

// Reads until the kitty protocol's answer has been taken (the answers come when they come).
bool AwaitKitty() {
    int64_t end = NowMs() + 3000;
    while (!TermCapabilities().kitty && NowMs() < end) {
        TermKeys got;
        TermReadKeys(100, got);
        if (!got.keys.empty()) return false;  // answers are not input
    }
    return TermCapabilities().kitty;
}

// Every signal whose default ends the program restores the terminal, keyboard flags and the
// alternate screen included, and the program still dies of that signal.
TEST(Terminal, EndingSignalsRestore) {
    const int sigs[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGSEGV,   SIGABRT,  SIGUSR1,
                        SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF,   SIGXCPU,  SIGXFSZ,
                        SIGSYS,  SIGTRAP, SIGIO,   SIGPWR,    SIGSTKFLT, SIGRTMIN, SIGRTMAX};
    for (int sig : sigs) {
        PtyRun run = RunOnPty(
            [sig] {
                TermStart();
                TermEnterScreen();
                if (!AwaitKitty()) return 6;
                raise(sig);
                return 7;
            },
            AnswerProbe("\x1b[?0u\x1b[?62;c"));
        ASSERT_TRUE(WIFSIGNALED(run.status)) << strsignal(sig) << " status " << run.status;
        EXPECT_EQ(WTERMSIG(run.status), sig);
        EXPECT_TRUE(SameTermios(run.before, run.after)) << strsignal(sig);
        size_t push = run.output.find("\x1b[?1049h\x1b[>27u");
        ASSERT_NE(push, std::string::npos) << strsignal(sig);
        size_t pop = run.output.find("\x1b[<u" + kRestore + "\x1b[?1049l", push);
        EXPECT_NE(pop, std::string::npos) << strsignal(sig);
    }
}

// Mouse reporting: asked for at start, off while another program has the screen, off in
// every restore (a signal's too), and never asked for with ZELKOVAN_MOUSE=0.
TEST(Terminal, MouseReportingOnAtStartOffOnEveryWayOut) {
    const std::string on = "\x1b[?1000h\x1b[?1006h", off = "\x1b[?1006l\x1b[?1000l";
    PtyRun run = RunOnPty(
        [] {
            unsetenv("ZELKOVAN_MOUSE");
            if (!TermStart().mouse) return 2;
            TermWrite("<A>");
            TermMouse(false);
            TermMouse(false);  // already off: nothing written
            TermWrite("<B>");
            TermMouse(true);
            TermWrite("<C>");
            TermRestore();
            TermWrite("<D>");
            TermResume();
            TermWrite("<E>");
            raise(SIGTERM);
            return 3;
        },
        AnswerProbe("\x1b[?1;2c"));
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    const std::string& o = run.output;
    auto between = [&o](const std::string& a, const std::string& b) {
        size_t i = a.empty() ? 0 : o.find(a), j = o.find(b);
        if (i == std::string::npos || j == std::string::npos || j < i) return std::string("?");
        return o.substr(i + a.size(), j - i - a.size());
    };
    EXPECT_NE(between("", "<A>").find(on), std::string::npos);
    EXPECT_EQ(between("<A>", "<B>"), off);
    EXPECT_EQ(between("<B>", "<C>"), on);
    EXPECT_NE(between("<C>", "<D>").find(off), std::string::npos);
    EXPECT_NE(between("<D>", "<E>").find(on), std::string::npos);
    EXPECT_NE(o.substr(o.find("<E>")).find(off), std::string::npos) << "the signal's restore";

    PtyRun quiet = RunOnPty(
        [] {
            setenv("ZELKOVAN_MOUSE", "0", 1);
            if (TermStart().mouse) return 2;
            TermMouse(true);
            TermRestore();
            return 0;
        },
        AnswerProbe("\x1b[?1;2c"));
    ASSERT_TRUE(WIFEXITED(quiet.status));
    EXPECT_EQ(WEXITSTATUS(quiet.status), 0);
    EXPECT_EQ(quiet.output.find("\x1b[?1000"), std::string::npos);
    EXPECT_EQ(quiet.output.find("\x1b[?1006"), std::string::npos);
}

void SendToChild(int master, const std::string& s) {
    ssize_t w = write(master, s.data(), s.size());
    (void)w;
}

// True when nothing waits in the input: what is left there would reach the user's shell.
// (Looked at without canonical mode, which hides a line not ended yet.)
bool InputEmpty() {
    termios cooked{};
    tcgetattr(STDIN_FILENO, &cooked);
    termios look = cooked;
    look.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    look.c_cc[VMIN] = 0;
    look.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &look);
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    const bool empty = poll(&pfd, 1, 300) == 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &cooked);
    return empty;
}

// The kitty answer is not waited for at start: it is taken whenever it comes, and the flags
// are pushed then, on the program's screen. At exit, what the terminal sent under the flags
// before it saw the pop (an Alt let go) is discarded, not left for the next program.
TEST(Terminal, LateKittyAnswerIsTakenAndInputSentUnderTheFlagsIsDroppedAtExit) {
    PtyRun run = RunOnPty(
        [] {
            TermStart();
            TermEnterScreen();
            if (TermCapabilities().kitty) return 2;
            TermWrite("<READY>");
            if (!AwaitKitty()) return 3;
            TermWrite("<KITTY>");
            TermRestore();
            return InputEmpty() ? 0 : 4;
        },
        [state = std::make_shared<int>(0)](int master, const std::string& out) {
            if (*state == 0 && out.find("<READY>") != std::string::npos) {
                *state = 1;
                usleep(300 * 1000);  // a slow terminal
                SendToChild(master, "\x1b[?0u\x1b[?62;c");
            }
            size_t kitty = out.find("<KITTY>");
            if (*state == 1 && kitty != std::string::npos &&
                out.find("\x1b[<u\x1b[c", kitty) != std::string::npos) {
                *state = 2;
                SendToChild(master, "\x1b[57443;3:3u");  // sent before the pop took effect
                SendToChild(master, "\x1b[?62;c");
            }
        });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    const std::string& o = run.output;
    size_t ready = o.find("<READY>");
    ASSERT_NE(ready, std::string::npos);
    EXPECT_LT(o.find("\x1b[?1049h"), ready);
    EXPECT_EQ(o.find("\x1b[>27u"), o.find("\x1b[>27u", ready)) << "pushed once the answer came";
    EXPECT_NE(o.find("\x1b[>27u"), std::string::npos);
    EXPECT_TRUE(SameTermios(run.before, run.after));
}

// A program that ends before the terminal has answered the start-up query waits for the
// answer (briefly), so that it does not land on the user's prompt.
TEST(Terminal, AnAnswerStillDueAtExitDoesNotReachTheNextProgram) {
    PtyRun run = RunOnPty(
        [] {
            TermStart();
            TermWrite("<FIRST>");  // the query goes out with it
            TermRestore();
            return InputEmpty() ? 0 : 4;
        },
        [answered = std::make_shared<bool>(false)](int master, const std::string& out) {
            if (!*answered && out.find(kProbe) != std::string::npos) {
                *answered = true;
                usleep(100 * 1000);
                SendToChild(master, "\x1b[?62;c");
            }
        });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

TEST(Terminal, InputDuringTheProbeIsKeptRepliesAreNot) {
    PtyRun run = RunOnPty(
        [] {
            TermStart();
            TermKeys got;
            if (TermReadKeys(1000, got) != 0 || got.keys != "xy") return 8;
            if (TermReadKeys(100, got) != 0 || got.keys != "xy") return 9;
            return 0;
        },
        AnswerProbe("x\x1b[?1;2cy"));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

TEST(Terminal, ResizeEndsTheWait) {
    bool resized = false;
    PtyRun run = RunOnPty(
        [] {
            TermStart();
            TermWrite("READY");
            TermKeys got;
            int64_t t0 = NowMs();
            int n = TermReadKeys(5000, got);
            if (n != 0 || !got.keys.empty() || NowMs() - t0 > 3000) return 10;
            if (!TermTakeResize() || TermTakeResize()) return 11;
            int rows = 0, cols = 0;
            if (!TermSize(rows, cols) || rows != 30 || cols != 100) return 12;
            return 0;
        },
        [&resized, probe = AnswerProbe("\x1b[?1;2c")](int master, const std::string& out) {
            probe(master, out);
            if (!resized && out.find("READY") != std::string::npos) {
                resized = true;
                winsize ws{};
                ws.ws_row = 30;
                ws.ws_col = 100;
                ioctl(master, TIOCSWINSZ, &ws);
            }
        });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

// Without a terminal nothing is changed or probed, and input still reads to its end.
TEST(Terminal, PipesAreLeftAlone) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[1]);
        close(out[0]);
        if (TermStart().isTty) _exit(20);
        TermWrite("hello");
        TermKeys got;
        if (TermReadKeys(1000, got) != 0 || got.keys != "abc") _exit(21);
        if (TermReadKeys(1000, got) != -1) _exit(22);
        _exit(0);
    }
    close(in[0]);
    close(out[1]);
    ASSERT_EQ(write(in[1], "abc", 3), 3);
    close(in[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got, "hello");
}

TEST(Terminal, ColourCapabilitiesFromTheEnvironment) {
    struct Case {
        const char* colorterm;
        const char* noColor;
        const char* term;
        bool trueColor, mono;
    };
    const Case cases[] = {
        {"truecolor", nullptr, "xterm", true, false}, {"24bit", nullptr, "xterm", true, false},
        {"yes", nullptr, "xterm", false, false},      {nullptr, "1", "xterm", false, true},
        {nullptr, "", "xterm", false, false},         {nullptr, nullptr, "dumb", false, true},
    };
    for (const Case& c : cases) {
        pid_t pid = fork();
        if (pid == 0) {
            auto set = [](const char* name, const char* v) {
                if (v)
                    setenv(name, v, 1);
                else
                    unsetenv(name);
            };
            set("COLORTERM", c.colorterm);
            set("NO_COLOR", c.noColor);
            set("TERM", c.term);
            int fd = open("/dev/null", O_RDWR);
            dup2(fd, STDIN_FILENO);
            dup2(fd, STDOUT_FILENO);
            const TermCaps& caps = TermStart();
            _exit(caps.trueColor == c.trueColor && caps.mono == c.mono ? 0 : 30);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (c.colorterm ? c.colorterm : "-") << " " << (c.noColor ? c.noColor : "-") << " "
            << c.term;
    }
}

TEST(Terminal, NowMsIsMonotonic) {
    int64_t a = NowMs();
    usleep(20000);
    int64_t b = NowMs();
    EXPECT_GE(b - a, 19);
    EXPECT_LT(b - a, 2000);
}

}  // namespace
}  // namespace zk::platform
