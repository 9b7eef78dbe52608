// The diffing renderer: compares the grid with what the terminal shows and writes the
// difference as cursor moves, SGR changes and UTF-8 glyphs, all in one string.
//
// Monochrome (no colour available) follows the monochrome adapter's rules, widened so that
// colour attributes stay readable:
//   background black, foreground black      -> not shown (the cell is drawn blank)
//   background black, foreground blue (1/9) -> underlined
//   any other background                    -> reverse video
//   foreground intensity bit                -> bold
//   bit 7                                   -> blink
#include "platform/render.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"

namespace zk::platform {
namespace {

constexpr int kMaxGap = 8;  // unchanged cells a run may rewrite instead of moving the cursor

// PC colour number to ANSI colour number: bits 0 and 2 swap.
constexpr int AnsiColor(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

constexpr uint32_t kCga[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Monochrome rendition bits.
enum : int {
    kMonoBold = 1,
    kMonoUnderline = 2,
    kMonoReverse = 4,
    kMonoBlink = 8,
    kMonoHidden = 16
};

int MonoRendition(uint8_t attr) {
    int fg = attr & 7, bg = (attr >> 4) & 7;
    int m = 0;
    if (bg == 0 && fg == 0) return kMonoHidden;
    if (bg != 0)
        m |= kMonoReverse;
    else if (fg == 1)
        m |= kMonoUnderline;
    if (attr & 0x08) m |= kMonoBold;
    if (attr & 0x80) m |= kMonoBlink;
    return m;
}

// The SGR state an attribute needs; attributes with the same key draw the same.
int SgrKey(ColorMode mode, uint8_t attr) {
    return mode == ColorMode::Mono ? MonoRendition(attr) : attr;
}

// Writes n (not negative) in decimal at p and returns the end.
char* PutNum(char* p, int n) {
    char buf[12];
    int len = 0;
    do {
        buf[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) *p++ = buf[--len];
    return p;
}

void AppendNum(std::string& out, int n) {
    char buf[12];
    out.append(buf, static_cast<size_t>(PutNum(buf, n) - buf));
}

char* PutText(char* p, const char* s) {
    while (*s) *p++ = *s++;
    return p;
}

char* PutRgb(char* p, int base, int pc) {
    uint32_t rgb = kCga[pc];
    p = PutNum(p, base);
    p = PutText(p, ";2;");
    p = PutNum(p, static_cast<int>(rgb >> 16));
    *p++ = ';';
    p = PutNum(p, static_cast<int>((rgb >> 8) & 0xFF));
    *p++ = ';';
    return PutNum(p, static_cast<int>(rgb & 0xFF));
}

// SGR bringing the terminal from key `from` (-1: unknown) to key `to`, built in a buffer
// (the longest, two true colours and the blink, is under 48 bytes) and appended at once.
void AppendSgr(std::string& out, ColorMode mode, int from, int to) {
    char buf[64];
    char* p = PutText(buf, "\x1b[");
    char* const start = p;
    auto sep = [&] {
        if (p > start) *p++ = ';';
    };
    if (mode == ColorMode::Mono) {
        *p++ = '0';
        if (to & kMonoBold) p = PutText(p, ";1");
        if (to & kMonoUnderline) p = PutText(p, ";4");
        if (to & kMonoBlink) p = PutText(p, ";5");
        if (to & kMonoReverse) p = PutText(p, ";7");
        *p++ = 'm';
        out.append(buf, static_cast<size_t>(p - buf));
        return;
    }
    if (from < 0) *p++ = '0';
    int fg = to & 0x0F, bg = (to >> 4) & 7;
    bool blink = to & 0x80;
    if (from < 0 || (from & 0x0F) != fg) {
        sep();
        if (mode == ColorMode::TrueColor)
            p = PutRgb(p, 38, fg);
        else
            p = PutNum(p, ((fg & 8) ? 90 : 30) + AnsiColor(fg & 7));
    }
    if (from < 0 || ((from >> 4) & 7) != bg) {
        sep();
        if (mode == ColorMode::TrueColor)
            p = PutRgb(p, 48, bg);
        else
            p = PutNum(p, 40 + AnsiColor(bg));
    }
    if (from < 0 ? blink : ((from & 0x80) != 0) != blink) {
        sep();
        p = PutText(p, blink ? "5" : "25");
    }
    *p++ = 'm';
    out.append(buf, static_cast<size_t>(p - buf));
}

const GlyphTable& Table(const Renderer& r) {
    static const GlyphTable& utf8 = GlyphsFor(Codeset::Utf8, "UTF-8");
    return r.glyphs ? *r.glyphs : utf8;
}

// Shortest sequence that moves the cursor to (row, col), 0-based.
std::string CursorMove(const Renderer& r, int row, int col) {
    std::string best = "\x1b[";
    if (row > 0 || col > 0) {
        AppendNum(best, row + 1);
        if (col > 0) {
            best.push_back(';');
            AppendNum(best, col + 1);
        }
    }
    best.push_back('H');
    if (r.termRow < 0 || r.termCol < 0) return best;
    auto consider = [&](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
    };
    auto rel = [](int n, char up, char down) {
        std::string s = "\x1b[";
        int m = n < 0 ? -n : n;
        if (m > 1) AppendNum(s, m);
        s.push_back(n < 0 ? up : down);
        return s;
    };
    int dr = row - r.termRow, dc = col - r.termCol;
    if (dr == 0 && dc == 0) return {};
    std::string vertical = dr == 0 ? std::string() : rel(dr, 'A', 'B');
    if (dc == 0) consider(vertical);
    if (col == 0) consider("\r" + vertical);
    if (dc != 0) consider(vertical + rel(dc, 'D', 'C'));
    if (dr == 0) {
        std::string s = "\x1b[";
        AppendNum(s, col + 1);
        s.push_back('G');
        consider(s);
    }
    return best;
}

// The part of the renderer's state that writing a cell changes.
struct Pen {
    int row, col, sgr;
    bool dec;
};

// The glyph a cell with SGR key `key` shows: a hidden monochrome cell shows a blank.
const GlyphOut& CellGlyph(const Renderer& r, const GlyphTable& table, int key, uint8_t ch) {
    return table[(r.mode == ColorMode::Mono && (key & kMonoHidden)) ? ' ' : ch];
}

// Brings the terminal's SGR state and character set from the pen's to what a cell needs.
void ChangePen(const Renderer& r, Pen& pen, int key, bool dec, std::string& out) {
    if (key != pen.sgr) {
        AppendSgr(out, r.mode, pen.sgr, key);
        pen.sgr = key;
    }
    if (dec != pen.dec) {
        out += dec ? "\x1b(0" : "\x1b(B";
        pen.dec = dec;
    }
}

// Writes one cell at the terminal cursor and follows the cursor along.
void PutCell(const Renderer& r, const GlyphTable& table, Pen& pen, std::string& out,
             const PcCell& c) {
    const int key = SgrKey(r.mode, c.attr);
    const GlyphOut& g = CellGlyph(r, table, key, c.ch);
    ChangePen(r, pen, key, g.dec, out);
    if (g.len == 1)
        out.push_back(g.bytes[0]);
    else
        out.append(g.bytes, g.len);
    if (++pen.col >= r.cols) {
        // The cursor waits in the last column to wrap; only an absolute move is safe now.
        pen.row = -1;
        pen.col = -1;
    }
}

void PutCell(Renderer& r, const GlyphTable& table, std::string& out, const PcCell& c) {
    Pen pen{r.termRow, r.termCol, r.sgrAttr, r.dec};
    PutCell(r, table, pen, out, c);
    r.termRow = pen.row;
    r.termCol = pen.col;
    r.sgrAttr = pen.sgr;
    r.dec = pen.dec;
}

// The first frame after an invalidation: every cell in order, each row after the first begun
// with an absolute move (the cursor waits in the last column to wrap). The same bytes the
// cell-by-cell path would write, built in runs: glyphs gather in a small buffer until the SGR
// state or the character set has to change.
void PaintAll(Renderer& r, const GlyphTable& table, const PcCell* cells, std::string& out) {
    Pen pen{-1, -1, r.sgrAttr, r.dec};
    r.termRow = r.termCol = -1;  // from the second row on, the cursor waits to wrap
    char run[256];
    for (int row = 0; row < r.rows; ++row) {
        if (row > 0) out += CursorMove(r, row, 0);
        const PcCell* c = cells + static_cast<size_t>(row) * static_cast<size_t>(r.cols);
        size_t n = 0;
        for (int col = 0; col < r.cols; ++col) {
            const int key = SgrKey(r.mode, c[col].attr);
            const GlyphOut& g = CellGlyph(r, table, key, c[col].ch);
            if (key != pen.sgr || g.dec != pen.dec || n + sizeof g.bytes > sizeof run) {
                out.append(run, n);
                n = 0;
                ChangePen(r, pen, key, g.dec, out);
            }
            std::memcpy(run + n, g.bytes, sizeof g.bytes);
            n += g.len;
        }
        out.append(run, n);
    }
    r.sgrAttr = pen.sgr;
    r.dec = pen.dec;
}

}  // namespace

std::string RenderText(const Renderer& r, std::string_view cp437) {
    std::string out;
    AppendGlyphs(Table(r), cp437, out);
    return out;
}

void RenderInvalidate(Renderer& r) {
    r.shown.clear();
    r.termRow = r.termCol = -1;
    r.sgrAttr = -1;
    r.cursorShown = -1;
    r.dec = false;
}

std::string RenderFrame(Renderer& r, const PcCell* cells, int rows, int cols, int curRow,
                        int curCol, bool curVisible) {
    std::string out;
    if (rows <= 0 || cols <= 0) return out;
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    if (rows != r.rows || cols != r.cols || r.shown.size() != count) RenderInvalidate(r);
    r.rows = rows;
    r.cols = cols;

    if (!curVisible && r.cursorShown != 0) {
        out += "\x1b[?25l";
        r.cursorShown = 0;
    }
    const bool full = r.shown.empty();
    const GlyphTable& table = Table(r);
    // A whole frame is a few bytes a cell: grow the string once rather than as it fills.
    out.reserve(full ? count * 3 + 256 : 256);
    if (full) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        r.shown.assign(cells, cells + count);
        r.sgrAttr = -1;
        r.termRow = r.termCol = 0;
        PaintAll(r, table, cells, out);
    }

    for (int row = 0; row < rows && !full; ++row) {
        const PcCell* want = cells + static_cast<size_t>(row) * cols;
        PcCell* have = r.shown.data() + static_cast<size_t>(row) * cols;
        for (int col = 0; col < cols; ++col) {
            if (want[col] == have[col]) continue;
            if (r.termRow != row || r.termCol != col) {
                std::string move = CursorMove(r, row, col);
                // A short stretch of unchanged cells may cost less rewritten than jumped.
                if (r.termRow == row && r.termCol >= 0 && r.termCol < col &&
                    col - r.termCol <= kMaxGap) {
                    Pen pen{r.termRow, r.termCol, r.sgrAttr, r.dec};
                    std::string gap;
                    for (int k = r.termCol; k < col; ++k) PutCell(r, table, pen, gap, have[k]);
                    // Compare with the SGR the changed cell then needs on either path.
                    int key = SgrKey(r.mode, want[col].attr);
                    std::string after, direct;
                    if (key != pen.sgr) AppendSgr(after, r.mode, pen.sgr, key);
                    if (key != r.sgrAttr) AppendSgr(direct, r.mode, r.sgrAttr, key);
                    if (gap.size() + after.size() <= move.size() + direct.size()) {
                        out += gap;
                        r.termRow = pen.row;
                        r.termCol = pen.col;
                        r.sgrAttr = pen.sgr;
                        r.dec = pen.dec;
                        move.clear();
                    }
                }
                if (!move.empty()) {
                    out += move;
                    r.termRow = row;
                    r.termCol = col;
                }
            }
            PutCell(r, table, out, want[col]);
            have[col] = want[col];
        }
    }

    if (r.dec) {  // whatever writes next finds the ASCII set in force
        out += "\x1b(B";
        r.dec = false;
    }
    int crow = curRow < 1 ? 0 : (curRow > rows ? rows - 1 : curRow - 1);
    int ccol = curCol < 1 ? 0 : (curCol > cols ? cols - 1 : curCol - 1);
    if (curVisible) {
        if (r.termRow != crow || r.termCol != ccol) {
            out += CursorMove(r, crow, ccol);
            r.termRow = crow;
            r.termCol = ccol;
        }
        if (r.cursorShown != 1) {
            out += "\x1b[?25h";
            r.cursorShown = 1;
        }
    } else if (r.termRow < 0) {
        // Leave no pending wrap behind: whatever writes next starts from a known place.
        out += CursorMove(r, crow, ccol);
        r.termRow = crow;
        r.termCol = ccol;
    }
    return out;
}

}  // namespace zk::platform
