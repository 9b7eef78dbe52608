/*
 * Runs a program on a pseudo-terminal and plays the terminal for it. Output goes from Pump through
 * Feed into libvterm, whose cells the screen methods read; answers and input gather in toChild_,
 * and FlushToChild writes them out. Nothing runs in the background: output is read only inside
 * calls to Term, which is why waits pump and input pumps first. How a key is sent depends on the
 * kitty flags the program has set for the screen in use. Rows and columns count from 1 here, from
 * 0 in libvterm.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zk::harness {

// Indexed by PC colour number, packed as red, green, blue from the high byte down: entry 1 is
// blue, 4 is red. The emulator's palette is set from it and NearestPc searches it, so the two
// agree.
const uint32_t kCga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// ANSI colour index 0-15 <-> PC colour number: bits 0 and 2 trade places.
int SwapRB(int i) { return (i & 0xA) | ((i & 1) << 2) | ((i & 4) >> 2); }

void AppendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = s[i];
        // n is the number of bytes that follow the lead byte; -1 marks a byte that cannot start a
        // character.
        int n = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        if (n < 0 || i + size_t(n) >= s.size())
            throw std::invalid_argument("bad UTF-8 in key text");
        char32_t c = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) c = (c << 6) | (s[i + k] & 0x3F);
        out += c;
        i += n + 1;
    }
    return out;
}

// ---- key encoding -------------------------------------------------------

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
constexpr int kLeftShift = 57441, kLeftCtrl = 57442, kLeftAlt = 57443;

// A key that is not text. `final` is the CSI final byte: a letter ('A' for
// Up), '~' with `num` (5 for PgUp), or 'u' with `num` the kitty key code.
struct FuncKey {
    const char* name;
    int num;
    char final;
    const char* legacy;  // unmodified legacy bytes
};

// F3 is the exception among F1 to F4: CSI R is also how a terminal reports the cursor position, so
// kitty sends 13~ for it. EncodeKey compares whole names, so the order of the rows does not
// matter.
const FuncKey kFuncKeys[] = {
    {"Up", 1, 'A', "\x1b[A"},     {"Down", 1, 'B', "\x1b[B"},      {"Right", 1, 'C', "\x1b[C"},
    {"Left", 1, 'D', "\x1b[D"},   {"Home", 1, 'H', "\x1b[H"},      {"End", 1, 'F', "\x1b[F"},
    {"KP5", 1, 'E', "\x1b[E"},    {"PgUp", 5, '~', "\x1b[5~"},     {"PgDn", 6, '~', "\x1b[6~"},
    {"Ins", 2, '~', "\x1b[2~"},   {"Del", 3, '~', "\x1b[3~"},      {"F1", 1, 'P', "\x1bOP"},
    {"F2", 1, 'Q', "\x1bOQ"},     {"F3", 13, '~', "\x1bOR"},       {"F4", 1, 'S', "\x1bOS"},
    {"F5", 15, '~', "\x1b[15~"},  {"F6", 17, '~', "\x1b[17~"},     {"F7", 18, '~', "\x1b[18~"},
    {"F8", 19, '~', "\x1b[19~"},  {"F9", 20, '~', "\x1b[20~"},     {"F10", 21, '~', "\x1b[21~"},
    {"F11", 23, '~', "\x1b[23~"}, {"F12", 24, '~', "\x1b[24~"},    {"Enter", 13, 'u', "\r"},
    {"Esc", 27, 'u', "\x1b"},     {"Backspace", 127, 'u', "\x7f"}, {"Tab", 9, 'u', "\t"},
    {"KP-", 57412, 'u', "-"},     {"KP+", 57413, 'u', "+"},        {"KPEnter", 57414, 'u', "\r"},
};

std::string Csi(const std::string& body) { return "\x1b[" + body; }

// "num;mods:event" with the parts kitty leaves out when they are defaults.
std::string Params(int num, int mods, int event, bool numAlways) {
    // Gives nothing for a plain Up press, 1;5 for Ctrl-Up and 1;1:3 for the release of Up. A later
    // part needs the earlier ones before it, even at their default values.
    std::string p = (numAlways || mods != 0 || event != 1) ? std::to_string(num) : "";
    // On the wire the modifiers are the bits plus one, so Ctrl (4) is sent as 5.
    if (mods != 0 || event != 1) p += ";" + std::to_string(mods + 1);
    if (event != 1) p += ":" + std::to_string(event);
    return p;
}

std::string KittyFunc(const FuncKey& k, int mods, int event) {
    // The number tells these keys apart, so it stays even without modifiers: PgUp is CSI 5~. For
    // the others the final letter is enough.
    if (k.final == 'u' || k.final == '~') return Csi(Params(k.num, mods, event, true) + k.final);
    return Csi(Params(1, mods, event, false) + k.final);
}

std::string LegacyFunc(const FuncKey& k, int mods) {
    std::string name = k.name;
    // Enter, Esc, Backspace, Tab and the keypad keys with a key code take Alt as an ESC in front;
    // Ctrl is dropped here, and so is Shift except on Tab.
    if (k.final == 'u') {
        if (name == "Tab" && (mods & kShift)) return (mods & kAlt ? "\x1b" : "") + Csi("Z");
        return (mods & kAlt ? "\x1b" : "") + std::string(k.legacy);
    }
    if (mods == 0) return k.legacy;  // xterm puts Alt into the parameter on these keys
    if (k.final == '~') return Csi(std::to_string(k.num) + ";" + std::to_string(mods + 1) + "~");
    // Ctrl-Up becomes CSI 1;5A. F1 changes from SS3 P to CSI 1;2P once Shift is held, since the
    // SS3 form carries no parameter.
    return Csi("1;" + std::to_string(mods + 1) + k.final);
}

// US layout: shifted symbol -> the key it is typed on.
char32_t BaseKey(char32_t c, bool* shifted) {
    // The two strings run in parallel: a symbol's place in up is its key's place in down, as ? at
    // index 19 gives /. They must stay the same length.
    static const std::string_view up = "!@#$%^&*()_+{}|:\"<>?~";
    static const std::string_view down = "1234567890-=[]\\;',./`";
    *shifted = false;
    if (c >= 'A' && c <= 'Z') {
        *shifted = true;
        return c + 32;
    }
    // Without this test char(c) would cut U+0121 down to 0x21 and take it for an exclamation mark.
    if (c < 0x80) {
        size_t i = up.find(char(c));
        if (i != std::string_view::npos) {
            *shifted = true;
            return down[i];
        }
    }
    return c;
}

}  // namespace

// Takes the smallest sum of squared differences over the three channels; a tie goes to the lower
// number. Pure blue, 0x0000FF, gives 1: the sum is 7225 (85 squared) against entry 1, but 14450
// against entry 9.
int NearestPc(uint32_t rgb) {
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < 16; ++i) {
        long d = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
            long a = (rgb >> sh) & 0xFF, b = (kCga[i] >> sh) & 0xFF;
            d += (a - b) * (a - b);
        }
        if (bestD < 0 || d < bestD) bestD = d, best = i;
    }
    return best;
}

struct Term::CellInfo {
    VTermScreenCell cell;
    bool valid;
};

// ---- set-up and tear-down ---------------------------------------------

Term::Term(const Options& opt) : opt_(opt), rows_(opt.rows), cols_(opt.cols) {
    if (opt_.argv.empty()) throw std::invalid_argument("Term: empty argv");

    // Everything the child needs is built before fork.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        size_t eq = s.find('=');
        if (eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
    }
    // The order decides who wins: the inherited environment, then unset, then the terminal type
    // and locale, and the test's env last, so a test can set even TERM or a name it has unset.
    for (const auto& u : opt_.unset) env.erase(u);
    env["TERM"] = "xterm-256color";
    // The emulator's codeset is the child's locale: UTF-8 unless the test says otherwise.
    env.erase("LC_ALL");
    env.erase("LC_CTYPE");
    env["LANG"] = opt_.utf8 ? "C.UTF-8" : "C";
    for (const auto& [k, v] : opt_.env) env[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    // These pointers lead into envStrings, so they are taken once it has stopped growing; a
    // reallocation could move the strings.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : opt_.argv) argv.push_back(s.data());
    argv.push_back(nullptr);

    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    // forkpty makes the child the leader of a new session and process group, so pid_ also names
    // the group the destructor signals.
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + strerror(errno));
    if (pid_ == 0) {
        if (!opt_.cwd.empty() && chdir(opt_.cwd.c_str()) != 0) {
            dprintf(2, "harness: chdir %s: %s\n", opt_.cwd.c_str(), strerror(errno));
            _exit(126);
        }
        environ = envp.data();
        execvp(argv[0], argv.data());
        dprintf(2, "harness: exec %s: %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    // Pump reads until there is nothing left, which needs a read that fails with EAGAIN instead of
    // blocking.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    vt_ = vterm_new(rows_, cols_);
    // An eight-bit terminal is emulated by Feed, which turns each byte into its ISO-8859-1
    // character: libvterm's own eight-bit mode reads the upper half as ASCII again.
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Term::OutputCb, this);
    screen_ = vterm_obtain_screen(vt_);
    // static because libvterm keeps the pointer. The lambda fits ScreenProp's int and void* to the
    // types libvterm expects.
    static const VTermScreenCallbacks cbs = {
        nullptr, nullptr,
        nullptr, [](VTermProp p, VTermValue* v, void* u) { return ScreenProp(p, v, u); },
        nullptr, nullptr,
        nullptr, nullptr};
    vterm_screen_set_callbacks(screen_, &cbs, this);
    // The alternate screen has a buffer of its own in libvterm; with it off, altScreen_ would not
    // follow the program.
    vterm_screen_enable_altscreen(screen_, 1);
    VTermState* state = vterm_obtain_state(vt_);
    for (int pc = 0; pc < 16; ++pc) {
        VTermColor c;
        vterm_color_rgb(&c, kCga[pc] >> 16, (kCga[pc] >> 8) & 0xFF, kCga[pc] & 0xFF);
        // libvterm's slots are in ANSI order, where red and blue trade places: PC colour 1, blue,
        // goes to slot 4, and 6 to slot 3.
        vterm_state_set_palette_color(state, SwapRB(pc), &c);
    }
    VTermColor fg, bg;
    vterm_color_rgb(&fg, 0xAA, 0xAA, 0xAA);
    vterm_color_rgb(&bg, 0, 0, 0);
    vterm_state_set_default_colors(state, &fg, &bg);
    vterm_screen_reset(screen_, 1);  // after the colours: the blank pen takes the defaults now
}

Term::~Term() {
    if (pid_ > 0 && !reaped_) {
        kill(-pid_, SIGTERM);
        kill(pid_, SIGTERM);
        auto t0 = Clock::now();
        int st;
        // The child has one second to end by itself; after that comes SIGKILL, which cannot be
        // caught, so the blocking waitpid returns.
        while (!Reaped(&st) && MsSince(t0) < 1000) {
            if (!Pump(10)) usleep(1000);  // keep reading so a child blocked on output can die
        }
        if (!reaped_) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
        }
    }
    if (master_ >= 0) close(master_);
    if (vt_) vterm_free(vt_);
}

bool Term::Reaped(int* status) {
    // waitpid hands out a status once, so it is kept for later calls. From then on pid_ may belong
    // to another process, and reaped_ keeps the destructor from signalling it.
    if (reaped_) {
        *status = status_;
        return true;
    }
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = st;
        *status = st;
        return true;
    }
    return false;
}

// ---- libvterm callbacks -------------------------------------------------

int Term::ScreenProp(int prop, void* val, void* user) {
    auto* t = static_cast<Term*>(user);
    auto* v = static_cast<VTermValue*>(val);
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible_ = v->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) t->altScreen_ = v->boolean;
    if (prop == VTERM_PROP_MOUSE) t->mouseMode_ = v->number;
    return 1;
}

void Term::OutputCb(const char* s, size_t len, void* user) {
    // Runs inside vterm_input_write and the mouse calls, and only queues, so answers stay in order
    // with those KittySequence adds.
    static_cast<Term*>(user)->toChild_.append(s, len);
}

// ---- reading output -----------------------------------------------------

bool Term::Pump(int timeoutMs) {
    if (ended_) {
        // Sleeps as poll would have, so that loops calling Pump do not spin once the terminal has
        // closed.
        if (timeoutMs > 0) usleep(timeoutMs * 1000);
        return false;
    }
    struct pollfd p = {master_, POLLIN, 0};
    int n = poll(&p, 1, timeoutMs);
    if (n <= 0) return false;
    bool got = false;
    char buf[8192];
    for (;;) {
        ssize_t r = read(master_, buf, sizeof buf);
        if (r > 0) {
            got = true;
            Feed(buf, size_t(r));
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || (r < 0 && errno != EAGAIN)) ended_ = true;  // EIO: every slave fd closed
        break;
    }
    return got;
}

// Passes output to libvterm, stopping after each kitty keyboard sequence so
// its reply goes out before anything libvterm answers later in the chunk
// (a kitty query is followed by DA1, and the order of the replies matters).
void Term::Feed(const char* raw, size_t rawLen) {
    output_.append(raw, rawLen);
    std::string latin1;
    if (!opt_.utf8) {
        for (size_t i = 0; i < rawLen; ++i) AppendUtf8(latin1, static_cast<unsigned char>(raw[i]));
        raw = latin1.data();
        rawLen = latin1.size();
    }
    const char* data = raw;
    const size_t len = rawLen;
    size_t start = 0;
    for (size_t i = 0; i < len; ++i) {
        unsigned char b = data[i];
        // State 0 is ordinary output, 1 follows an ESC, 2 is inside a CSI sequence. It is kept in
        // the object, so a sequence split between two reads is still recognised.
        switch (scanState_) {
            case 0:
                if (b == 0x1b) scanState_ = 1;
                break;
            case 1:
                if (b == '[') {
                    scanState_ = 2;
                    scanSeq_.clear();
                } else {
                    if (b == 'c') kittyStack_[0].clear(), kittyStack_[1].clear();  // RIS
                    scanState_ = b == 0x1b ? 1 : 0;
                }
                break;
            case 2:
                if (b >= 0x20 && b <= 0x3F && scanSeq_.size() < 64) {
                    scanSeq_ += char(b);
                } else if (b >= 0x40 && b <= 0x7E) {
                    scanState_ = 0;
                    // A plain CSI u has no such prefix: it restores the cursor and is left to
                    // libvterm alone.
                    if (b == 'u' && !scanSeq_.empty() && strchr("?><=", scanSeq_[0])) {
                        // libvterm first gets everything up to here, so its earlier answers are
                        // queued already and altScreen_ is up to date when the stack is chosen.
                        vterm_input_write(vt_, data + start, i + 1 - start);
                        start = i + 1;
                        KittySequence(scanSeq_ + "u");
                    }
                } else {
                    scanState_ = b == 0x1b ? 1 : 0;
                }
                break;
        }
    }
    if (start < len) vterm_input_write(vt_, data + start, len - start);
    FlushToChild();
}

void Term::KittySequence(const std::string& body) {
    kittyLog_.push_back(body);
    if (!opt_.kitty) return;  // like xterm or tmux: no reply, no state
    // Each screen has a stack of its own, so flags set on the alternate screen are out of force
    // after leaving it.
    auto& st = kittyStack_[altScreen_ ? 1 : 0];
    std::string args = body.substr(1, body.size() - 2);
    int n = args.empty() ? 0 : atoi(args.c_str());
    switch (body[0]) {
        case '?': toChild_ += Csi("?" + std::to_string(KittyFlags()) + "u"); break;
        case '>':
            if (st.size() >= 16) st.erase(st.begin());
            st.push_back(n);
            break;
        case '<':
            // Without a number one entry goes; a number above the depth just empties the stack.
            for (int k = args.empty() ? 1 : n; k > 0 && !st.empty(); --k) st.pop_back();
            break;
        case '=': {
            size_t semi = args.find(';');
            int mode = semi == std::string::npos ? 1 : atoi(args.c_str() + semi + 1);
            // With nothing pushed yet, a base entry is made to hold the flags. With 1 in force,
            // =8;2u makes it 9, and =8;3u then takes it back to 1.
            if (st.empty()) st.push_back(0);
            if (mode == 1) st.back() = n;
            if (mode == 2) st.back() |= n;
            if (mode == 3) st.back() &= ~n;
            break;
        }
    }
}

int Term::KittyFlags() const {
    const auto& st = kittyStack_[altScreen_ ? 1 : 0];
    // Also 0 when opt_.kitty is off, as nothing is pushed then, so keys take their legacy form.
    return st.empty() ? 0 : st.back();
}

void Term::FlushToChild() {
    while (!toChild_.empty() && !ended_) {
        ssize_t w = write(master_, toChild_.data(), toChild_.size());
        if (w > 0) {
            toChild_.erase(0, size_t(w));
        } else if (w < 0 && errno == EAGAIN) {
            // The child is not reading: keep draining its output so neither side blocks.
            struct pollfd p = {master_, POLLOUT | POLLIN, 0};
            poll(&p, 1, 50);
            if (p.revents & POLLIN) {
                char buf[8192];
                ssize_t r = read(master_, buf, sizeof buf);
                if (r > 0) {
                    std::string saved;
                    saved.swap(toChild_);  // Feed flushes too; keep our queue in order
                    Feed(buf, size_t(r));
                    saved += toChild_;
                    toChild_.swap(saved);
                } else if (r < 0 && errno != EAGAIN && errno != EINTR) {
                    ended_ = true;
                }
            }
        } else if (w < 0 && errno != EINTR) {
            ended_ = true;
        }
    }
    if (ended_) toChild_.clear();
}

// ---- waiting ------------------------------------------------------------

bool Term::WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    auto t0 = Clock::now();
    auto lastData = t0;
    for (;;) {
        // The condition is tried only after quietMs without output, so a half-drawn screen is not
        // judged. With 30 set and the last output 10 ms ago, it reads for 20 more; new output
        // starts the count again.
        long quietLeft = opt_.quietMs - MsSince(lastData);
        if (quietLeft <= 0 || ended_) {
            if (pred()) return true;
            if (ended_) return false;  // nothing more can change the screen
        }
        // The limit also holds for a program that does not fall quiet: the result is then false
        // without the condition having been tried.
        long left = timeoutMs - MsSince(t0);
        if (left <= 0) return false;
        // Once quiet, the condition is tried again about every 20 ms, as it may depend on files or
        // other things that send no output.
        long wait = quietLeft > 0 ? quietLeft : 20;
        if (Pump(int(std::min(wait, left)))) lastData = Clock::now();
    }
}

bool Term::WaitForText(int row, std::string_view text, int timeoutMs) {
    return WaitFor([&] { return RowText(row).find(text) != std::string::npos; }, timeoutMs);
}

bool Term::WaitForScreenContains(std::string_view text, int timeoutMs) {
    return WaitFor([&] { return ScreenContains(text); }, timeoutMs);
}

// Returns the exit code, 128 plus the signal number (139 for SIGSEGV), or -1 if the time runs out.
// The reading afterwards has a limit, because a process left behind by the program may hold the
// terminal open.
int Term::WaitExit(int timeoutMs) {
    auto t0 = Clock::now();
    int st = 0;
    while (!Reaped(&st)) {
        if (MsSince(t0) >= timeoutMs) return -1;
        if (!Pump(10) && ended_) usleep(1000);
    }
    // The child is gone; take what it wrote last.
    auto t1 = Clock::now();
    while (!ended_ && MsSince(t1) < 200) Pump(10);
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

void Term::PumpFor(int ms) {
    auto t0 = Clock::now();
    for (long left = ms; left > 0; left = ms - MsSince(t0)) Pump(int(left));
}

// ---- input --------------------------------------------------------------

void Term::SendBytes(std::string_view bytes) {
    Pump(0);
    toChild_.append(bytes);
    FlushToChild();
}

void Term::SendKey(std::string_view name) {
    Pump(0);  // bring the kitty flags up to date first
    SendBytes(EncodeKey(name));
}

void Term::SendText(std::string_view utf8) {
    Pump(0);
    SendBytes(EncodeText(utf8));
}

// libvterm reports the mouse even to a program that never asked: a real terminal does not.
void Term::Click(int r, int c, int button) {
    Pump(0);
    if (mouseMode_ == 0) return;
    // These calls queue the report through OutputCb in the encoding the program chose;
    // FlushToChild sends it.
    vterm_mouse_move(vt_, r - 1, c - 1, VTERM_MOD_NONE);
    vterm_mouse_button(vt_, button, true, VTERM_MOD_NONE);
    vterm_mouse_button(vt_, button, false, VTERM_MOD_NONE);
    FlushToChild();
}

// Both clicks go out in one write, so the program reads them together: sent one by one, a
// program slowed down by a busy machine could read the second after the double-click time.
void Term::DoubleClick(int r, int c) {
    Pump(0);
    if (mouseMode_ == 0) return;
    vterm_mouse_move(vt_, r - 1, c - 1, VTERM_MOD_NONE);
    for (int i = 0; i < 2; ++i) {
        vterm_mouse_button(vt_, 1, true, VTERM_MOD_NONE);
        vterm_mouse_button(vt_, 1, false, VTERM_MOD_NONE);
    }
    FlushToChild();
}

void Term::Wheel(int r, int c, bool down, int notches) {
    Pump(0);
    if (mouseMode_ == 0) return;
    vterm_mouse_move(vt_, r - 1, c - 1, VTERM_MOD_NONE);
    for (int k = 0; k < notches; ++k) vterm_mouse_button(vt_, down ? 5 : 4, true, VTERM_MOD_NONE);
    FlushToChild();
}

void Term::AltPress() {
    Pump(0);
    // Without flag 8 a modifier pressed alone sends nothing, as on an ordinary terminal.
    if (KittyFlags() & 8) SendBytes(Csi(std::to_string(kLeftAlt) + "u"));
}

void Term::AltRelease() {
    Pump(0);
    int f = KittyFlags();
    // In ;3:3 the first 3 is Alt (2) plus one, the second is the release event; events need flag
    // 2.
    if ((f & 8) && (f & 2)) SendBytes(Csi(std::to_string(kLeftAlt) + ";3:3u"));
}

std::string Term::EncodeKey(std::string_view name) const {
    int mods = 0;
    for (;;) {
        auto strip = [&](std::string_view p, int bit) {
            if (name.size() > p.size() && name.substr(0, p.size()) == p) {
                mods |= bit;
                name.remove_prefix(p.size());
                return true;
            }
            return false;
        };
        if (!strip("Shift-", kShift) && !strip("Ctrl-", kCtrl) && !strip("Alt-", kAlt)) break;
    }
    const int flags = KittyFlags();
    const bool all = flags & 8, events = flags & 2, disamb = flags & 9;

    // Modifier key events around the key itself, as kitty sends them with flag 8.
    auto wrap = [&](int pressed, const std::string& press, const std::string& release) {
        if (!all) return press + (events ? release : "");
        static const int order[3][2] = {{kShift, kLeftShift}, {kCtrl, kLeftCtrl}, {kAlt, kLeftAlt}};
        std::string s;
        int held = 0;
        // Each modifier key carries those already down: for Ctrl-Alt that is 57442u, then
        // 57443;5u.
        for (auto [bit, code] : order)
            if (pressed & bit) {
                s += Csi(std::to_string(code) + (held ? ";" + std::to_string(held + 1) : "") + "u");
                held |= bit;
            }
        s += press;
        if (!events) return s;
        s += release;
        // Released in the opposite order, with the key's own bit still counted: 57443;7:3u, then
        // 57442;5:3u.
        for (int i = 2; i >= 0; --i)
            if (pressed & order[i][0]) {
                s += Csi(std::to_string(order[i][1]) + ";" + std::to_string(held + 1) + ":3u");
                held &= ~order[i][0];
            }
        return s;
    };

    for (const FuncKey& k : kFuncKeys) {
        if (name != k.name) continue;
        if (!all && !disamb) return LegacyFunc(k, mods);
        // Disambiguation alone leaves Enter, Tab, Backspace and the keypad as they were.
        if (!all && k.final == 'u' && (k.num > 57000 || (k.num != 27 && !(mods & (kAlt | kCtrl)))))
            return LegacyFunc(k, mods);
        // With flag 1 alone, Enter stays CR above, while Esc becomes CSI 27u and Ctrl-Enter CSI
        // 13;5u here.
        return wrap(mods, KittyFunc(k, mods, 1), events ? KittyFunc(k, mods, 3) : "");
    }

    std::u32string chars = name == "Space" ? U" " : DecodeUtf8(name);
    if (chars.size() != 1) throw std::invalid_argument("unknown key name: " + std::string(name));
    char32_t c = chars[0];
    // Ctrl-C and Ctrl-c name the same key; Shift has to be spelled out with Ctrl or Alt.
    if ((mods & (kAlt | kCtrl)) && c >= 'A' && c <= 'Z' && !(mods & kShift)) c += 32;
    bool shifted;
    char32_t base = BaseKey(c, &shifted);
    if (mods & kShift) {
        if (c >= 'a' && c <= 'z') c -= 32;
        shifted = true;
    }
    // Shift counts even when it is only implied, as by A or by a question mark.
    int keyMods = mods | (shifted ? kShift : 0);

    if (all || (disamb && (mods & (kAlt | kCtrl)))) {
        // The key code is the unshifted key; the text (flag 16) is what it types.
        std::string p = std::to_string(base);
        // With flags 8 and 16, A is sent as 97;2;65 and a as 97;;97: the empty modifier field
        // keeps its place.
        if ((flags & 16) && !(keyMods & (kAlt | kCtrl))) {
            p += ";" + (keyMods ? std::to_string(keyMods + 1) : std::string()) + ";" +
                 std::to_string(c);
        } else if (keyMods) {
            p += ";" + std::to_string(keyMods + 1);
        }
        // The event needs the modifier field before it, so a plain a is released as 97;1:3u.
        std::string rel = Csi(std::to_string(base) + ";" + std::to_string(keyMods + 1) + ":3u");
        return wrap(keyMods, Csi(p + "u"), events ? rel : "");
    }
    std::string s;
    if (mods & kAlt) s += '\x1b';
    // Keeps the low five bits: Ctrl-c is 3. Other characters take the branch below and go out
    // unchanged.
    if ((mods & kCtrl) && ((c >= 'a' && c <= 'z') || (c >= '@' && c <= '_'))) {
        s += char(c & 0x1F);
    } else {
        AppendUtf8(s, c);
    }
    return s;
}

std::string Term::EncodeText(std::string_view utf8) const {
    std::string s;
    for (char32_t c : DecodeUtf8(utf8)) {
        std::string one;
        AppendUtf8(one, c);
        // One character is shorter than any name in kFuncKeys, so text cannot turn into a function
        // key.
        s += EncodeKey(one);
    }
    return s;
}

// ---- the screen ---------------------------------------------------------

Term::CellInfo Term::Cell(int r, int c) const {
    CellInfo ci{};
    VTermPos pos{r - 1, c - 1};
    ci.valid = vterm_screen_get_cell(screen_, pos, &ci.cell) == 1;
    return ci;
}

std::string Term::TextAt(int r, int c, int len) const {
    std::string s;
    int prevWidth = 1;
    for (int col = c; col < c + len && col <= cols_; ++col) {
        CellInfo ci = Cell(r, col);
        // The second half of a wide character adds nothing, so it appears once although it takes
        // two columns.
        bool continuation = prevWidth == 2 || ci.cell.chars[0] == uint32_t(-1);
        prevWidth = ci.valid ? ci.cell.width : 1;
        if (continuation) continue;
        if (!ci.valid || ci.cell.chars[0] == 0) {
            s += ' ';
            continue;
        }
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && ci.cell.chars[k]; ++k)
            AppendUtf8(s, ci.cell.chars[k]);
    }
    return s;
}

std::string Term::RowText(int r) const { return TextAt(r, 1, cols_); }

bool Term::ScreenContains(std::string_view text) const {
    // Searched row by row: text that wraps onto the next row is not found.
    for (int r = 1; r <= rows_; ++r)
        if (RowText(r).find(text) != std::string::npos) return true;
    return false;
}

char32_t Term::CellChar(int r, int c) const {
    CellInfo ci = Cell(r, c);
    return ci.valid && ci.cell.chars[0] ? ci.cell.chars[0] : U' ';
}

namespace {

int PcColour(VTermScreen* scr, VTermColor col, bool fg) {
    if (fg && VTERM_COLOR_IS_DEFAULT_FG(&col)) return 7;
    if (!fg && VTERM_COLOR_IS_DEFAULT_BG(&col)) return 0;
    // The first 16 map back exactly, ANSI 4 to PC 1; other colours go through RGB to the nearest
    // entry.
    if (VTERM_COLOR_IS_INDEXED(&col) && col.indexed.idx < 16) return SwapRB(col.indexed.idx);
    vterm_screen_convert_color_to_rgb(scr, &col);
    return NearestPc((uint32_t(col.rgb.red) << 16) | (col.rgb.green << 8) | col.rgb.blue);
}

uint32_t Rgb(VTermScreen* scr, VTermColor col) {
    vterm_screen_convert_color_to_rgb(scr, &col);
    return (uint32_t(col.rgb.red) << 16) | (col.rgb.green << 8) | col.rgb.blue;
}

}  // namespace

int Term::Fg(int r, int c) const { return PcColour(screen_, Cell(r, c).cell.fg, true); }
int Term::Bg(int r, int c) const { return PcColour(screen_, Cell(r, c).cell.bg, false); }
uint32_t Term::FgRgb(int r, int c) const { return Rgb(screen_, Cell(r, c).cell.fg); }
uint32_t Term::BgRgb(int r, int c) const { return Rgb(screen_, Cell(r, c).cell.bg); }
bool Term::Blink(int r, int c) const { return Cell(r, c).cell.attrs.blink; }
bool Term::Bold(int r, int c) const { return Cell(r, c).cell.attrs.bold; }
bool Term::Reverse(int r, int c) const { return Cell(r, c).cell.attrs.reverse; }
bool Term::Underline(int r, int c) const { return Cell(r, c).cell.attrs.underline != 0; }

int Term::Attr(int r, int c) const {
    // The PC text attribute: yellow 14 on blue 1 is 0x1E. Bit 7 is shared, so a background of 8 or
    // more sets it just as blinking does.
    return (Fg(r, c) | Bg(r, c) << 4 | (Blink(r, c) ? 0x80 : 0)) & 0xFF;
}

int Term::CursorRow() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.row + 1;
}

int Term::CursorCol() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.col + 1;
}

std::string Term::Dump(bool attrs) const {
    std::ostringstream o;
    o << "screen " << rows_ << "x" << cols_ << ", cursor " << CursorRow() << "," << CursorCol()
      << (cursorVisible_ ? " visible" : " hidden") << (altScreen_ ? ", alternate screen" : "")
      << ", kitty flags " << KittyFlags() << "\n";
    for (int r = 1; r <= rows_; ++r) {
        char num[16];
        snprintf(num, sizeof num, "%2d|", r);
        o << num << RowText(r) << "|\n";
        if (attrs) {
            o << "   ";
            for (int c = 1; c <= cols_; ++c) {
                char hex[4];
                snprintf(hex, sizeof hex, "%02X", Attr(r, c));
                o << hex << (c < cols_ ? " " : "\n");
            }
        }
    }
    return o.str();
}

// ---- size and process ---------------------------------------------------

void Term::Resize(int rows, int cols) {
    // Output drawn for the old size is taken first, and the emulator changes before TIOCSWINSZ
    // sends SIGWINCH, so the redraw meets the new size.
    Pump(0);
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
}

bool Term::TtyCooked() const {
    struct termios t = {};
    // On Linux the master reports the slave's settings.
    if (tcgetattr(master_, &t) != 0) return false;
    // All three are normally on at a shell prompt; a full-screen program usually turns them off
    // and has to put them back.
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

double Term::CpuSeconds() const {
    if (reaped_) return -1;
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    if (!std::getline(f, line)) return -1;
    size_t paren = line.rfind(')');  // the command name may hold spaces and brackets
    if (paren == std::string::npos) return -1;
    std::istringstream in(line.substr(paren + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {  // fields 14 and 15: utime, stime
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // The times are in clock ticks: at 100 a second, 250 ticks are 2.5 seconds.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace zk::harness
