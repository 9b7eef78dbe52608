// Type 127 (and 0xFF in an Acorn header): the LZW of Unix compress.
//
// The first byte is the largest code width (9 to 16). Codes start 9 bits wide, least
// significant bit first, in groups of eight that fill whole bytes; the width grows only
// between groups. 256 clears the table and the rest of its group is padding; 257 is the first
// free code. There is no run-length layer.
//
// Every string of the table has been written whole to the output (an entry's string is its
// prefix's string where that was written, and the next byte), so a string is copied from
// where it was last written while that is still in the kept output, and only walked back
// through the prefixes when it is not.
#include <emmintrin.h>

#include "arc/family.h"
#include "arc/lzw_groups.h"

namespace zk::arc::family {

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kFirstFree = 257;

enum class Stop { Width, Clear, End, Quit };

struct Compress {
    FamilyTables& t;
    Job& j;
    uint8_t* st;
    size_t pos = kCompressKeep;  // where the next string goes; output starts after the kept part
    uint32_t base = 0;           // the offset of st[0] in the numbering of seen[]
    size_t pp = 0;               // where the previous string starts
    int prev = -1;               // the previous code, -1 at the start of a table
    unsigned prevLen = 0;
    uint8_t prevFirst = 0;
    unsigned next = kFirstFree;
    unsigned maxCode = 0;
};

// Copies n (at least 1) bytes that lie wholly before d, sixteen at a time (up to 15 past n
// are written).
inline void CopyBefore(uint8_t* d, const uint8_t* s, size_t n) {
    size_t i = 0;
    do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        i += 16;
    } while (i < n);
}

// Hands the block on and keeps its last kCompressKeep bytes in front; false to stop.
bool Flush(Compress& c) {
    Put(c.j.out, c.st + kCompressKeep, c.pos - kCompressKeep);
    if (c.j.stop()) return false;
    const size_t drop = c.pos - kCompressKeep;
    std::memmove(c.st, c.st + drop, kCompressKeep);
    c.pos = kCompressKeep;
    c.pp -= drop;  // a string is shorter than the kept bytes
    c.base += static_cast<uint32_t>(drop);
    if (c.base > 0xC0000000u) {
        // Renumber before the offsets wrap: those before the kept bytes become 0, below base.
        const uint32_t delta = c.base - 1;
        for (unsigned e = kFirstFree; e < c.next; ++e)
            c.t.code[e].seen = c.t.code[e].seen > delta ? c.t.code[e].seen - delta : 0;
        c.base = 1;
    }
    return true;
}

// Groups of W-bit codes until the width must grow, CLEAR, the end of the data, a fault or a
// stop of the output.
template <int W>
Stop Groups(Compress& c, bool grows) {
    FamilyTables& t = c.t;
    Input& in = c.j.in;
    uint8_t* const st = c.st;
    CompressEntry* const tab = t.code;
    uint8_t* const suffix = t.suffix;
    // The state in registers; written back for a flush and at the end.
    size_t pos = c.pos, pp = c.pp;
    int prev = c.prev;
    unsigned prevLen = c.prevLen, next = c.next;
    const unsigned maxCode = c.maxCode;
    uint8_t prevFirst = c.prevFirst;
    uint32_t base = c.base;
    Stop why = Stop::End;
    auto step = [&](unsigned code) __attribute__((always_inline))->bool {
        if (code == kClear) [[unlikely]] {
            why = Stop::Clear;
            return false;
        }
        uint8_t* const d = st + pos;
        if (prev < 0) [[unlikely]] {
            // A table's first code: a byte, and no entry.
            if (code > 255) {
                c.j.corrupt = "first code " + std::to_string(code) + " is not a byte";
                why = Stop::Quit;
                return false;
            }
            *d = static_cast<uint8_t>(code);
            prev = static_cast<int>(code);
            prevLen = 1;
            prevFirst = *d;
            pp = pos++;
            return true;
        }
        unsigned len;
        if (code < 256) {
            *d = static_cast<uint8_t>(code);
            len = 1;
        } else if (code < next) {
            CompressEntry& e = tab[code];
            len = e.length;
            const uint32_t at = e.seen;
            if (at >= base) [[likely]] {
                CopyBefore(d, st + (at - base), len);
            } else {
                uint8_t* p = d + len;
                unsigned k = code;
                for (; k >= 256; k = tab[k].prefix) *--p = suffix[k];
                *--p = static_cast<uint8_t>(k);
            }
            e.seen = base + static_cast<uint32_t>(pos);
        } else if (code == next && next < maxCode) {
            // The previous string and its own first byte.
            len = prevLen + 1;
            CopyBefore(d, st + pp, prevLen);
            d[prevLen] = prevFirst;
        } else {
            c.j.corrupt =
                "code " + std::to_string(code) + " beyond next free code " + std::to_string(next);
            why = Stop::Quit;
            return false;
        }
        if (next < maxCode) {
            // A code about to be defined is written where it is defined.
            tab[next] =
                CompressEntry{base + static_cast<uint32_t>(next == code ? pos : pp),
                              static_cast<uint16_t>(prevLen + 1), static_cast<uint16_t>(prev)};
            suffix[next] = *d;
            ++next;
        }
        prev = static_cast<int>(code);
        prevLen = len;
        prevFirst = *d;
        pp = pos;
        pos += len;
        if (pos >= kCompressKeep + kCompressBlock) [[unlikely]] {
            c.pos = pos;
            c.pp = pp;
            if (!Flush(c)) {
                why = Stop::Quit;
                return false;
            }
            pos = c.pos;
            pp = c.pp;
            base = c.base;
        }
        return true;
    };
    for (;;) {
        if (grows && next >= (1u << W)) {
            why = Stop::Width;
            break;
        }
        uint64_t lo, hi;
        const unsigned n = NextGroup<W>(in, lo, hi);
        if (n == 8) {
            if (!StepEight<W>(lo, hi, step)) break;
            continue;
        }
        unsigned i = 0;
        while (i < n && step(CodeOf<W>(lo, hi, i))) ++i;
        if (i == n) why = Stop::End;
        break;
    }
    c.pos = pos;
    c.pp = pp;
    c.prev = prev;
    c.prevLen = prevLen;
    c.prevFirst = prevFirst;
    c.next = next;
    return why;
}

Stop GroupsAt(int width, int maxBits, Compress& c) {
    const bool grows = width < maxBits;
    switch (width) {
        case 9: return Groups<9>(c, grows);
        case 10: return Groups<10>(c, grows);
        case 11: return Groups<11>(c, grows);
        case 12: return Groups<12>(c, grows);
        case 13: return Groups<13>(c, grows);
        case 14: return Groups<14>(c, grows);
        case 15: return Groups<15>(c, grows);
        default: return Groups<16>(c, grows);
    }
}

}  // namespace

void DecodeCompress(Job& j) {
    FamilyTables& t = FamilyTablesOf(j);
    const int maxBits = NextByte(j.in);
    if (maxBits < 0) {
        j.corrupt = "data cut short";
        return;
    }
    if (maxBits < 9 || maxBits > 16) {
        j.corrupt = "codes of " + std::to_string(maxBits) + " bits";
        return;
    }
    Compress c{t, j, t.stage.data()};
    c.maxCode = 1u << maxBits;
    for (;;) {
        // A table's life: the width grows from 9 to the largest, up to CLEAR.
        int width = 9;
        c.next = kFirstFree;
        c.prev = -1;
        Stop why;
        while ((why = GroupsAt(width, maxBits, c)) == Stop::Width) ++width;
        if (why == Stop::Quit) return;
        if (why == Stop::End) break;
    }
    Put(j.out, c.st + kCompressKeep, c.pos - kCompressKeep);
}

}  // namespace zk::arc::family
