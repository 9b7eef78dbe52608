// Method 10, "crushed": LZW over an 8192-entry dictionary whose codes start 1 bit wide.
//
// While literals are common every code is preceded by a flag bit (0: an 8-bit literal
// follows; 1: a string code). Once more than three quarters of the last 500 codes were
// strings the flag goes away and literals come as string-width codes, bit-inverted. When the
// dictionary is full, each new string replaces the least recently used entry found by a
// cyclic scan. The output then goes through the run-length layer.
#include "arc/family.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zk::arc::family {

namespace {

// The ring of the last 500 codes holds 1 for a string and 0 for a literal.
constexpr uint8_t kLiteral = 0;
constexpr unsigned kStringsForPlainMode = 375;
constexpr uint8_t kUsedNow = 4;
constexpr uint8_t kUsedNew = 2;

int Bump(int width, bool litmode) { return (1 << width) - (litmode ? 0 : 256); }

// The first byte of the string of e; -1 when its chain does not end (a damaged table).
int FirstByte(const FamilyTables& t, unsigned e) {
    for (unsigned steps = 0; steps <= kCrushEntries; ++steps) {
        if (e < 256) return static_cast<int>(e);
        e = t.cparent[e];
    }
    return -1;
}

// Wears every counter from `from` up to the first counter of 1 before `to`, that one
// included, and returns its index; `to` when there is none (then all were worn). Inline: it
// runs once a code while the dictionary is full, mostly for a few steps.
[[gnu::always_inline]] inline unsigned WearToFirstOne(uint8_t* u, unsigned from, unsigned to) {
    unsigned k = from;
#if defined(__x86_64__)
    // Sixteen at a time; where a counter of 1 is, only the counters up to it are worn.
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (; k + 16 <= to; k += 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + k));
        const unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, ones)));
        if (hit) {
            const int at = __builtin_ctz(hit);
            const __m128i upTo = _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(at + 1)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(u + k),
                             _mm_sub_epi8(w, _mm_and_si128(upTo, ones)));
            return k + static_cast<unsigned>(at);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + k), _mm_sub_epi8(w, ones));
    }
#else
    // Eight at a time: none is 0, so subtracting 1 from each byte of a word borrows nothing.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    for (; k + 8 <= to; k += 8) {
        uint64_t w;
        std::memcpy(&w, u + k, 8);
        const uint64_t x = w ^ kOnes;  // a byte of 0 where a counter is 1
        if ((x - kOnes) & ~x & kHighs) break;
        w -= kOnes;
        std::memcpy(u + k, &w, 8);
    }
#endif
    for (; k < to; ++k)
        if (u[k]-- == 1) return k;
    return to;
}

// The entry a full dictionary gives up for a new string. The scan goes round entries 257 to
// 8191 from just after where the last one stopped, wears every counter it passes, and stops
// at the first that runs out (or after a whole round); the victim is the first entry with
// the smallest counter. Counters of entries past 256 are always 1 to 4 once the dictionary
// is full (made at 2, marked at 4, and the one that runs out is the victim, set to 2 again),
// so the scan stops at the first counter of 1, which is then also the victim. bestu receives
// the victim's counter before the scan.
unsigned FindVictim(FamilyTables& t, unsigned& scan, unsigned& bestu) {
    unsigned start = scan + 1;
    if (start == kCrushEntries) start = kCrushFirst;
    uint8_t* u = t.usage;
    unsigned v = WearToFirstOne(u, start, kCrushEntries);
    if (v == kCrushEntries) {
        v = WearToFirstOne(u, kCrushFirst, start);
        if (v == start) {
            // A whole round without a counter of 1: every counter is worn once now, and the
            // victim is the first of the smallest (in scan order); the next scan starts where
            // this one did.
            unsigned best = start, low = u[start];
            for (unsigned k = start + 1; k < kCrushEntries; ++k)
                if (u[k] < low) best = k, low = u[k];
            for (unsigned k = kCrushFirst; k < start; ++k)
                if (u[k] < low) best = k, low = u[k];
            bestu = low + 1;
            return best;
        }
    }
    scan = v;
    bestu = 1;
    return v;
}

}  // namespace

void DecodeCrushed(Job& j) {
    FamilyTables& t = FamilyTablesOf(j);
    for (unsigned c = 0; c < 256; ++c) {
        t.cparent[c] = 0;
        t.cbyte[c] = static_cast<uint8_t>(c);
    }
    std::memset(t.usage, 0, sizeof t.usage);
    std::memset(t.ring, kLiteral, sizeof t.ring);
    // The decoder's state, in locals so that it stays in registers.
    unsigned count = kCrushFirst;  // entries in use
    int width = 1;
    int bump = 2;  // entries past 256 at which the width grows
    bool litmode = true;
    unsigned nstr = 0;  // strings among the last 500 codes
    unsigned ri = 0;    // where the ring takes the next code
    unsigned scan = kCrushFirst;
    int prev = -1;
    uint8_t* st = t.stage.data();
    size_t pos = 0;
    Bits in(j.in);
    for (;;) {
        // 1. One code.
        unsigned code;
        if (litmode) {
            if (in.nb < 14) in.Fill();
            if (in.nb >= 14) {
                // The flag and what follows it in one look.
                const unsigned v = in.Peek(14);
                if (v & 1) {
                    code = 256 + ((v >> 1) & ((1u << width) - 1));
                    in.Drop(1 + width);
                } else {
                    code = (v >> 1) & 0xFF;
                    in.Drop(9);
                }
            } else {
                // Near the end of the data: take the flag alone, then what it asks for.
                if (!in.Need(1)) break;
                const unsigned flag = in.Take(1);
                const int n = flag ? width : 8;
                if (!in.Need(n)) break;
                code = flag ? 256 + in.Take(n) : in.Take(8);
            }
        } else {
            if (!in.Need(width)) break;
            const unsigned v = in.Take(width);
            code = v < 256 ? (v ^ 0xFF) : v;
        }
        if (code == kCrushEnd) {
            Emit(j, st, pos);
            return;
        }
        const bool known = code < count;
        if (!known && !(code == count && prev >= 0 && count < kCrushEntries)) {
            j.corrupt = "code " + std::to_string(code) + " beyond the dictionary's " +
                        std::to_string(count);
            return;
        }

        // 2. Mark the string and its prefixes as just used, and gather its bytes (last first)
        // on the way: unless the update below rewrites one of these entries, they are what
        // the code stands for.
        int firstOfCode = -1;
        uint8_t* const top = t.cstack + kCrushEntries + 1;
        uint8_t* p = top;
        if (known) {
            unsigned e = code;
            while (e >= 256) {
                if (p == t.cstack + 1) {
                    j.corrupt = "dictionary chain loops";
                    return;
                }
                t.usage[e] = kUsedNow;
                *--p = t.cbyte[e];
                e = t.cparent[e];
            }
            *--p = static_cast<uint8_t>(e);  // a byte's own counter is never read
            firstOfCode = static_cast<int>(e);
        }
        bool rewalk = !known;

        // 3. Balance of literals and strings over the last 500 codes.
        const uint8_t isString = code >= kCrushFirst;
        nstr = nstr + isString - t.ring[ri];
        t.ring[ri] = isString;
        ri = ri + 1 == kCrushRing ? 0 : ri + 1;
        const bool want = nstr < kStringsForPlainMode;
        if (want != litmode) {
            litmode = want;
            bump = Bump(width, litmode);
        }

        // 4. Dictionary update.
        if (count < kCrushEntries) {
            if (prev >= 0) {
                const int b = known ? firstOfCode : FirstByte(t, static_cast<unsigned>(prev));
                if (b < 0) {
                    j.corrupt = "dictionary chain loops";
                    return;
                }
                t.cparent[count] = static_cast<uint16_t>(prev);
                t.cbyte[count] = static_cast<uint8_t>(b);
                t.usage[count] = kUsedNew;
                ++count;
            }
        } else {
            unsigned bestu;
            const unsigned best = FindVictim(t, scan, bestu);
            // The parent is set first: the victim may be the code itself or one of its prefixes
            // (then its counter was the highest, as the marking just set it), and then the
            // code's string is read again.
            t.cparent[best] = static_cast<uint16_t>(prev);
            int b = firstOfCode;
            if (bestu == kUsedNow) {
                rewalk = true;
                b = FirstByte(t, code);
                if (b < 0) {
                    j.corrupt = "dictionary chain loops";
                    return;
                }
            }
            t.cbyte[best] = static_cast<uint8_t>(b);
            t.usage[best] = kUsedNew;
        }
        prev = static_cast<int>(code);

        // 5. The string, after the update (when it was not known yet or has just been rewritten).
        if (rewalk) {
            p = top;
            unsigned e = code;
            while (e >= 256) {
                if (p == t.cstack + 1) {
                    j.corrupt = "dictionary chain loops";
                    return;
                }
                *--p = t.cbyte[e];
                e = t.cparent[e];
            }
            *--p = static_cast<uint8_t>(e);
        }
        const size_t len = static_cast<size_t>(top - p);
        if (pos + len > kStage) {
            Emit(j, st, pos);
            pos = 0;
            if (j.stop()) return;
        }
        // Copied 16 bytes a step, without a library call: most strings take one step, and the
        // stack and the stage have room for the last step's overrun.
        std::memcpy(st + pos, p, 16);
        for (size_t k = 16; k < len; k += 16) std::memcpy(st + pos + k, p + k, 16);
        pos += len;

        // 6. Width growth.
        if (static_cast<int>(count - kCrushFirst) >= bump) {
            ++width;
            bump = Bump(width, litmode);
        }
    }
    // The data ran out before the end code.
    Emit(j, st, pos);
    j.noEnd = true;
}

}  // namespace zk::arc::family
