// End-to-end screen test harness: runs a program on a pseudo-terminal and
// reads its screen back through libvterm.
//
//   zk::harness::Term t({.argv = {ZK_BIN_DIR "/zelkovan"}, .cwd = dir});
//   ASSERT_TRUE(t.WaitForText(1, "File")) << t.Dump();
//   t.SendKey("Down");
//   EXPECT_EQ(t.Attr(3, 2), 0x1F);
//
// Rows and columns are 1-based everywhere. Colours are PC colour numbers
// (0 black, 1 blue, ... 6 brown, 7 light grey, 8 dark grey, ... 15 white).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace zk::harness {

struct Options {
    std::vector<std::string> argv;           // argv[0] is looked up in PATH if it has no '/'
    std::map<std::string, std::string> env;  // set or override; TERM defaults to xterm-256color
    std::vector<std::string> unset;          // removed from the inherited environment
    std::string cwd;                         // empty: the test's own working directory
    int rows = 25;
    int cols = 80;
    bool utf8 = true;
    bool kitty = false;  // answer the kitty keyboard query and encode keys as kitty does
    int quietMs = 40;    // how long output must pause before a WaitFor predicate is checked
    // The emulator reads UTF-8 and the child's locale is C.UTF-8; false: an eight-bit
    // terminal (each byte one ISO-8859-1 character; DEC graphics as always) and LANG=C,
    // unless env sets a locale of its own.
};

struct Term {
    explicit Term(const Options& opt);
    ~Term();
    Term(const Term&) = delete;
    Term& operator=(const Term&) = delete;

    // ---- input -----------------------------------------------------------
    void SendBytes(std::string_view bytes);
    // Key names: Up Down Left Right Home End PgUp PgDn Ins Del Enter Esc
    // Backspace Tab Space KP5 KP- KP+ KPEnter F1..F12, or one character ("a",
    // "T", "é"); prefixes Shift- Ctrl- Alt- combine ("Alt-T", "Ctrl-Alt-Del",
    // "Shift-Tab"). With Alt or Ctrl a letter means its key: "Alt-T" == "Alt-t".
    // Unknown names throw std::invalid_argument.
    void SendKey(std::string_view name);
    void SendText(std::string_view utf8);  // each character as a typed key
    void AltPress();    // left Alt pressed alone (kitty only; a legacy terminal sends nothing)
    void AltRelease();  // its release
    // The mouse, as the emulator reports it in the form the program asked for (SGR with
    // 1006): nothing is sent while the program has no mouse reporting on. Buttons: 1 left,
    // 2 middle, 3 right. A click is a press and its release.
    void Click(int r, int c, int button = 1);
    void DoubleClick(int r, int c);  // two clicks at once
    void Wheel(int r, int c, bool down, int notches = 1);
    int MouseMode() const { return mouseMode_; }  // 0 off, 1 clicks, 2 drags, 3 all motion
    // The bytes SendKey/SendText would send now (depends on the kitty flags in force).
    std::string EncodeKey(std::string_view name) const;
    std::string EncodeText(std::string_view utf8) const;

    // ---- the screen ------------------------------------------------------
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    std::string RowText(int r) const;  // UTF-8, all columns, unwritten cells are spaces
    std::string TextAt(int r, int c, int len) const;
    bool ScreenContains(std::string_view text) const;
    char32_t CellChar(int r, int c) const;  // ' ' for a cell never written
    int Fg(int r, int c) const;             // PC colour 0-15; default foreground = 7
    int Bg(int r, int c) const;             // PC colour 0-15; default background = 0
    uint32_t FgRgb(int r, int c) const;     // 0xRRGGBB through the CGA palette
    uint32_t BgRgb(int r, int c) const;
    bool Blink(int r, int c) const;
    bool Bold(int r, int c) const;
    bool Reverse(int r, int c) const;
    bool Underline(int r, int c) const;
    int Attr(int r, int c) const;  // fg | bg << 4 | blink << 7, 8 bits
    int CursorRow() const;
    int CursorCol() const;
    bool CursorVisible() const { return cursorVisible_; }
    bool AltScreen() const { return altScreen_; }
    // The whole screen as text, one numbered line per row, plus the cursor;
    // with attrs, each row is followed by its attribute bytes in hex.
    std::string Dump(bool attrs = false) const;

    // ---- waiting ---------------------------------------------------------
    // Reads output until `pred` holds after a quiet period, or the deadline.
    bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);
    bool WaitForText(int row, std::string_view text, int timeoutMs = 5000);  // row contains text
    bool WaitForScreenContains(std::string_view text, int timeoutMs = 5000);
    // Exit code, 128+signal if killed by a signal, -1 on timeout.
    int WaitExit(int timeoutMs = 5000);
    // Reads output for exactly `ms` (for "nothing is written while idle" checks).
    void PumpFor(int ms);
    bool OutputEnded() const { return ended_; }

    // ---- raw output, kitty tracking, process -----------------------------
    const std::string& Output() const { return output_; }  // every byte since the last ClearOutput
    void ClearOutput() { output_.clear(); }
    // Kitty keyboard sequences the program wrote, without the CSI: "?u", ">27u", "<u", "=1;1u".
    // Logged with or without the kitty option.
    const std::vector<std::string>& KittyLog() const { return kittyLog_; }
    int KittyFlags() const;  // flags in force on the current screen (always 0 without kitty)

    void Resize(int rows, int cols);
    pid_t Pid() const { return pid_; }
    // The pseudo-terminal's line discipline as the program left it: true when it is in the
    // usual cooked mode (canonical input, echo, signals from keys), false when raw.
    bool TtyCooked() const;
    double CpuSeconds() const;  // user + system time of the child; -1 once it is gone

  private:
    bool Pump(int timeoutMs);  // one poll + reads; true if bytes arrived
    void Feed(const char* data, size_t len);
    void KittySequence(const std::string& body);
    void FlushToChild();
    bool Reaped(int* status);
    static int ScreenProp(int prop, void* val, void* user);
    static void OutputCb(const char* s, size_t len, void* user);
    struct CellInfo;
    CellInfo Cell(int r, int c) const;

    Options opt_;
    int rows_, cols_;
    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    bool ended_ = false;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    int mouseMode_ = 0;
    std::string output_;
    std::string toChild_;  // terminal replies and keys not yet written
    // output scanner for kitty sequences
    int scanState_ = 0;
    std::string scanSeq_;
    std::vector<std::string> kittyLog_;
    std::vector<int> kittyStack_[2];  // main and alternate screen keep their own stacks
};

// PC colour number for an RGB value: the nearest of the 16 CGA colours.
int NearestPc(uint32_t rgb);
// The CGA palette, indexed by PC colour number.
extern const uint32_t kCga[16];

}  // namespace zk::harness
