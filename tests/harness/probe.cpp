// A tiny full-screen program with a known screen, for the harness's own tests.
//   row 1  kitty:yes flags:N | kitty:no      (answer to the kitty keyboard query)
//   row 2  coloured cells: RED Y B L X
//   row 3  box characters
//   row 4  TERM and COLORTERM; row 5 the working directory; row 6 the window size
//   row 10 keys N: <the Nth burst of input bytes: ^[ for ESC, \xNN above 0x7f>
//   row 11 "spun" after 's' burned CPU for a while
// The cursor rests hidden at row 8, column 7. 'q' exits with status 3.
// With PROBE_MOUSE set it asks for mouse reports in SGR form (modes 1000 and 1006).
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

volatile sig_atomic_t resized = 0;

void Put(const std::string& s) {
    for (size_t done = 0; done < s.size();) {
        ssize_t w = write(1, s.data() + done, s.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        done += size_t(w);
    }
}

// Waits up to `firstMs` (-1: for ever) for input, then reads everything that
// arrives until `quietMs` pass without a byte.
std::string ReadBurst(int firstMs, int quietMs) {
    std::string got;
    for (;;) {
        struct pollfd p = {0, POLLIN, 0};
        int n = poll(&p, 1, got.empty() ? firstMs : quietMs);
        if (n < 0 && errno == EINTR) return got;
        if (n <= 0) return got;
        char buf[256];
        ssize_t r = read(0, buf, sizeof buf);
        if (r < 0 && errno == EINTR) return got;
        if (r <= 0) _exit(1);  // the terminal went away
        got.append(buf, size_t(r));
    }
}

// Sends the kitty query and DA1; reads until the DA1 answer ends.
std::string Query() {
    Put("\x1b[?u\x1b[c");
    std::string got;
    for (int i = 0; i < 20 && (got.find('c') == std::string::npos); ++i) got += ReadBurst(100, 20);
    return got;
}

void At(int r, int c, const std::string& s) {
    Put("\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H\x1b[2K" + s + "\x1b[8;7H");
}

void ShowSize() {
    struct winsize ws = {};
    ioctl(1, TIOCGWINSZ, &ws);
    At(6, 1, "size " + std::to_string(ws.ws_row) + "x" + std::to_string(ws.ws_col));
}

}  // namespace

int main() {
    struct termios t;
    tcgetattr(0, &t);
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
    struct sigaction sa = {};
    sa.sa_handler = [](int) { resized = 1; };
    sigaction(SIGWINCH, &sa, nullptr);  // no SA_RESTART: poll wakes with EINTR

    std::string reply = Query();
    bool kitty = reply.find("u") != std::string::npos;
    std::string row1 = "kitty:no";
    if (kitty) {
        Put("\x1b[>27u");
        std::string again = Query();
        size_t q = again.find("\x1b[?");
        row1 = "kitty:yes flags:" +
               std::to_string(q == std::string::npos ? -1 : atoi(again.c_str() + q + 3));
    }
    Put("\x1b[?1036h\x1b[2J");
    if (getenv("PROBE_MOUSE")) Put("\x1b[?1000h\x1b[?1006h");
    At(1, 1, row1);
    Put("\x1b[2;1H\x1b[31;44;5mRED\x1b[0m \x1b[93mY\x1b[0m \x1b[38;2;170;85;0mB\x1b[0m "
        "\x1b[48;2;85;85;255mL\x1b[0m \x1b[1;4;7mX\x1b[0m");
    Put("\x1b[3;1H\u2554\u2550\u2550\u2557");
    const char* term = getenv("TERM");
    const char* ct = getenv("COLORTERM");
    At(4, 1, std::string("TERM=") + (term ? term : "-") + " COLORTERM=" + (ct ? ct : "-"));
    char cwd[512];
    At(5, 1, std::string("cwd=") + (getcwd(cwd, sizeof cwd) ? cwd : "?"));
    ShowSize();
    At(10, 1, "keys 0:");
    Put("\x1b[?25l");

    for (int n = 1;; ++n) {
        std::string in = ReadBurst(-1, 30);
        if (resized) {
            resized = 0;
            ShowSize();
        }
        if (in.empty()) {
            --n;
            continue;
        }
        std::string shown = "keys " + std::to_string(n) + ": ";
        for (unsigned char b : in) {
            char h[8];
            if (b < 0x20 || b == 0x7f) {
                snprintf(h, sizeof h, "^%c", b ^ 0x40);
            } else if (b >= 0x80 || b == '^' || b == '\\') {
                snprintf(h, sizeof h, "\\x%02x", b);
            } else {
                snprintf(h, sizeof h, "%c", b);
            }
            shown += h;
        }
        At(10, 1, shown);
        if (in == "q" || in.rfind("\x1b[113;", 0) == 0 || in.rfind("\x1b[113u", 0) == 0) break;
        if (in == "s" || in.rfind("\x1b[115", 0) == 0) {
            clock_t start = clock();
            while (clock() - start < CLOCKS_PER_SEC * 3 / 10) {}
            At(11, 1, "spun");
        }
    }
    if (kitty) Put("\x1b[<u");
    Put("\x1b[?25h");
    return 3;
}
