// The LZW family: methods 5 to 7 (the old crunch: 12-bit codes over a hashed table that
// stops growing when full), 8 ("crunched": 9 to 12-bit codes with CLEAR) and 9 ("squashed":
// the same up to 13 bits). Methods 6, 7 and 8 are followed by the run-length layer.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "arc/lzw_groups.h"
#include "arc/method.h"

namespace zk::arc {

namespace {

constexpr uint16_t kNoPred = 0xFFFF;

// Eight-byte loads below read the bytes in little-endian order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// ---- LZW strings ----
//
// A new table entry is the previous string followed by the first byte of the current one. The
// stage holds exactly those bytes side by side, so the new entry's head is read from there;
// for that the stage always keeps the previous string whole, and when the stage is handed on
// that string moves to its front.

inline void Copy16(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 16); }

// Sixteen bytes held in a register.
#if defined(__SSE2__)
using Head16 = __m128i;
inline Head16 Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(uint8_t* p, Head16 h) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), h); }
inline uint8_t First(Head16 h) { return static_cast<uint8_t>(_mm_cvtsi128_si32(h)); }
#else
struct Head16 {
    uint8_t b[16];
};
inline Head16 Load16(const uint8_t* p) {
    Head16 h;
    std::memcpy(h.b, p, 16);
    return h;
}
inline void Store16(uint8_t* p, const Head16& h) { std::memcpy(p, h.b, 16); }
inline uint8_t First(const Head16& h) { return h.b[0]; }
#endif

// Writes the string of a defined entry at d, and up to kInline bytes past its end.
inline void PutLzwString(const LzwEntry* tab, const LzwEntry* e, uint8_t* d, unsigned len) {
    Copy16(d, e->head);
    if (len > kInline) [[unlikely]] {
        uint8_t* p = d + len;
        do {
            *--p = e->suffix;
            e = tab + e->prefix;
        } while (e->length > kInline);
        Copy16(d, e->head);
    }
}

// Writes the previous string, which starts at pp and ends at w, again at w, followed by its
// own first byte: the string of the code that is about to be defined.
inline void PutRepeat(const uint8_t* pp, uint8_t* w) {
    const size_t plen = static_cast<size_t>(w - pp);
    if (plen <= kInline) {
        std::memmove(w, pp, kInline);  // only the first plen bytes count
    } else {
        std::memcpy(w, pp, plen);
    }
    w[plen] = pp[0];
}

// Hands on the stage up to the previous string (from pp to w), which moves to the front;
// returns its length, or -1 to stop. Out of line and without references, so that the
// decoding loops keep w and pp in registers.
[[gnu::noinline]] ptrdiff_t HandOnKeeping(Job& r, uint8_t* st, const uint8_t* w,
                                          const uint8_t* pp) {
    Emit(r, st, static_cast<size_t>(pp - st));
    if (r.stop()) return -1;
    const size_t keep = static_cast<size_t>(w - pp);
    std::memmove(st, pp, keep);
    return static_cast<ptrdiff_t>(keep);
}

inline bool EmitKeeping(Job& r, uint8_t* st, uint8_t*& w, uint8_t*& pp) {
    const ptrdiff_t keep = HandOnKeeping(r, st, w, pp);
    if (keep < 0) return false;
    w = st + keep;
    pp = st;
    return true;
}

// ---- methods 5, 6, 7: static 12-bit LZW over a hashed table ----

// Claims the slot for the string p + c and returns it; the caller sets its length and head.
unsigned OldSlot(DecoderTables& t, bool fastHash, uint16_t p, uint8_t c) {
    const uint32_t sum = (static_cast<uint32_t>(p) + c) & 0xFFFF;
    unsigned s;
    if (fastHash) {
        s = (sum * 15073u) & 0xFFF;
    } else {
        const uint32_t k = (sum | 0x0800) & 0xFFFF;
        s = ((k * k) >> 6) & 0xFFF;
    }
    if (t.used[s]) {
        while (t.link[s]) s = t.link[s];
        unsigned n = (s + 101) & 0xFFF;
        while (t.used[n]) n = (n + 1) & 0xFFF;
        t.link[s] = static_cast<uint16_t>(n);
        s = n;
    }
    t.used[s] = 1;
    t.link[s] = 0;
    t.lzw[s].prefix = p;
    t.lzw[s].suffix = c;
    return s;
}

// Codes are 12 bits, two to three bytes, most significant bits first.
struct Codes12 {
    int half = -1;  // low nibble of a middle byte whose code is still to come
};

inline int NextCode12(Input& in, Codes12& k) {
    if (k.half < 0) {
        const int b0 = NextByte(in);
        if (b0 < 0) return -1;
        const int b1 = NextByte(in);
        if (b1 < 0) return -1;
        k.half = b1 & 0x0F;
        return b0 << 4 | b1 >> 4;
    }
    const int b2 = NextByte(in);
    if (b2 < 0) return -1;
    const int code = k.half << 8 | b2;
    k.half = -1;
    return code;
}

void OldCrunch(Job& r, bool fastHash) {
    DecoderTables& t = TablesOf(r);
    LzwEntry* const tab = t.lzw;
    std::memset(t.used, 0, sizeof t.used);
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned s = OldSlot(t, fastHash, kNoPred, static_cast<uint8_t>(c));
        tab[s].length = 1;
        tab[s].head[0] = static_cast<uint8_t>(c);
    }
    Codes12 k;
    Input& in = r.in;
    uint8_t* const st = t.stage.data();
    uint8_t* const stEnd = st + kStageBlock;
    int old = NextCode12(in, k);
    if (old < 0) return;
    if (!t.used[old] || tab[old].prefix != kNoPred) {
        r.corrupt = "first code " + std::to_string(old) + " is not a byte";
        return;
    }
    uint8_t* pp = st;  // the previous string, from pp to w
    uint8_t* w = st;
    *w++ = tab[old].suffix;

    // Until the table is full each code adds an entry.
    for (int room = 4096 - 256; room > 0; --room) {
        const int code = NextCode12(in, k);
        if (code < 0) goto done;
        const size_t plen = static_cast<size_t>(w - pp);
        unsigned s;
        size_t len;
        if (t.used[code]) {
            len = tab[code].length;
            PutLzwString(tab, tab + code, w, static_cast<unsigned>(len));
            s = OldSlot(t, fastHash, static_cast<uint16_t>(old), w[0]);
        } else {
            // Not in the table: in sound data it is the slot about to be filled.
            s = OldSlot(t, fastHash, static_cast<uint16_t>(old), pp[0]);
            if (s != static_cast<unsigned>(code)) {
                r.corrupt = "code " + std::to_string(code) + " not in table";
                return;
            }
            PutRepeat(pp, w);
            len = plen + 1;
        }
        tab[s].length = static_cast<uint16_t>(plen + 1);
        Copy16(tab[s].head, pp);
        old = code;
        pp = w;
        w += len;
        if (w >= stEnd && !EmitKeeping(r, st, w, pp)) return;
    }

    // The table is frozen and every slot is in use: each code is only copied out, two codes
    // from each three bytes while they last.
    for (;;) {
        if (k.half < 0) {
            const uint8_t* ip = in.p;
            const uint8_t* const iend = in.end;
            // Four bytes are loaded for three; the table index is scaled by the entry size.
            static_assert(sizeof(LzwEntry) == 32);
            const auto* base = reinterpret_cast<const uint8_t*>(tab);
            while (iend - ip >= 4) {
                uint32_t v;
                std::memcpy(&v, ip, 4);
                v = __builtin_bswap32(v);  // b0 b1 b2 from the top
                ip += 3;
                const LzwEntry* e1 =
                    reinterpret_cast<const LzwEntry*>(base + ((v >> 15) & 0x1FFE0));
                const LzwEntry* e2 = reinterpret_cast<const LzwEntry*>(base + ((v >> 3) & 0x1FFE0));
                const unsigned l1 = e1->length;
                PutLzwString(tab, e1, w, l1);
                w += l1;
                const unsigned l2 = e2->length;
                PutLzwString(tab, e2, w, l2);
                w += l2;
                if (w >= stEnd) {
                    Emit(r, st, static_cast<size_t>(w - st));
                    w = st;
                    if (r.stop()) {
                        in.p = ip;
                        return;
                    }
                }
            }
            in.p = ip;
        }
        const int code = NextCode12(in, k);
        if (code < 0) break;
        const unsigned len = tab[code].length;
        PutLzwString(tab, tab + code, w, len);
        w += len;
        if (w >= stEnd) {
            Emit(r, st, static_cast<size_t>(w - st));
            w = st;
            if (r.stop()) return;
        }
    }
done:
    Emit(r, st, static_cast<size_t>(w - st));
}

// ---- methods 8 and 9: 9 to 12 (or 13) bit LZW, codes least significant bit first ----
//
// The encoder writes codes in groups of eight, so a group of codes `width` bits wide fills
// exactly `width` bytes, and it pads out the group that holds CLEAR. The width grows, and the
// table fills, only at the end of a group (each width takes a multiple of eight codes), so
// the decoder reads whole groups: the width is a constant for each, and after CLEAR the rest
// of its group is simply not read. At the end of the data a last, shorter group holds as many
// codes as its bytes have room for.

// CLEAR (256) has a length no string has, so that the test for a long string also finds it;
// a code not yet defined is one at or past the entry to define next.
constexpr uint16_t kClearLength = 0xFFFF;

// The decoder's position between groups of one table's life.
struct LzwState {
    uint8_t* w = nullptr;    // where the next string goes in the stage
    uint8_t* pp = nullptr;   // where the previous string starts (it ends at w)
    unsigned prev = 0;       // the previous code
    LzwEntry* ne = nullptr;  // the entry to define next
    bool fresh = true;       // the next code is the first of a new table
};

enum class LzwStop { Width, Clear, End, Quit };

// Reports a code past the entry to define next.
[[gnu::noinline, gnu::cold]] void Beyond(Job& r, ptrdiff_t code, ptrdiff_t next) {
    r.corrupt = "code " + std::to_string(code) + " beyond next free code " + std::to_string(next);
}

// Groups of W-bit codes while the table grows; each code but a table's first adds an entry.
// Stops where the width must grow (Width), at CLEAR, at the end of the data, or at a fault
// or a stop of the output (Quit).
template <int W>
LzwStop LzwGrow(Job& r, LzwEntry* const tab, LzwState& s, uint8_t* const st) {
    uint8_t* const stEnd = st + kStageBlock;
    Input& in = r.in;
    uint8_t* w = s.w;
    uint8_t* pp = s.pp;
    size_t plen = static_cast<size_t>(w - pp);  // the previous string's length
    const LzwEntry* prev = tab + s.prev;
    LzwEntry* ne = s.ne;
    LzwEntry* const widthEnd = tab + (1u << W);
    LzwStop why = LzwStop::Width;
    // Makes room in the stage for n more bytes and a group's worth of short strings after
    // them (16 bytes each), handing on what is before the previous string; false to stop.
    auto room = [&](size_t n) {
        if (stEnd - w >= static_cast<ptrdiff_t>(n + 8 * kInline)) return true;
        const bool ok = EmitKeeping(r, st, w, pp);
        if (!ok) why = LzwStop::Quit;
        return ok;
    };
    // One code, given as its entry's byte offset; false when the groups end (why tells how).
    // A group starts with room for eight short strings; a longer one makes its own.
    static_assert(sizeof(LzwEntry) == 32);
    auto step = [&](size_t at) __attribute__((always_inline))->bool {
        const auto* e =
            reinterpret_cast<const LzwEntry*>(reinterpret_cast<const uint8_t*>(tab) + at);
        size_t len = e->length;
        // The new entry is the previous string and the current one's first byte. Its head is
        // the 16 bytes last stored at pp, read before the current string overlaps them (so
        // the load takes them straight from that store), and nothing is kept in a vector
        // register from one code to the next.
        Store16(ne->head, Load16(pp));
        uint8_t first;
        if (e >= ne) [[unlikely]] {
            if (e != ne) {
                Beyond(r, e - tab, ne - tab);
                why = LzwStop::Quit;
                return false;
            }
            // The code about to be defined: the previous string and its first byte.
            len = plen + 1;
            if (len > kInline && !room(len)) return false;
            first = pp[0];
            if (plen <= kInline) {
                Store16(w, Load16(pp));
            } else {
                std::memcpy(w, pp, plen);
            }
            w[plen] = first;
        } else {
            const Head16 cur = Load16(e->head);
            Store16(w, cur);
            first = First(cur);
            if (len > kInline) [[unlikely]] {
                if (e == tab + 256) {
                    why = LzwStop::Clear;
                    return false;
                }
                if (!room(len)) return false;
                PutLzwString(tab, e, w, static_cast<unsigned>(len));
            }
        }
        ne->length = static_cast<uint16_t>(plen + 1);
        if (plen < kInline) {
            ne->head[plen] = first;
        } else {
            ne->prefix = static_cast<uint16_t>(prev - tab);
            ne->suffix = first;
        }
        ++ne;
        prev = e;
        pp = w;
        w += len;
        plen = len;
        return true;
    };
    if (s.fresh) {
        // A new table: its first code is a byte (or CLEAR again) and defines nothing; the
        // rest of its group follows. Only here, so that the groups after it test nothing.
        uint64_t lo, hi;
        unsigned n;
        for (;;) {
            n = NextGroup<W>(in, lo, hi);
            if (n == 0) {
                why = LzwStop::End;
                goto out;
            }
            const unsigned code = CodeOf<W>(lo, hi, 0);
            if (code == 256) continue;  // the rest of the group is padding
            if (code > 255) {
                r.corrupt = "first code " + std::to_string(code) + " is not a byte";
                why = LzwStop::Quit;
                goto out;
            }
            s.fresh = false;
            if (!room(kInline)) goto out;
            pp = w;
            Store16(w, Load16(tab[code].head));
            ++w;
            plen = 1;
            prev = tab + code;
            ne = tab + 257;
            break;
        }
        for (unsigned i = 1; i < n; ++i)
            if (!step(CodeOf<W>(lo, hi, i) * sizeof(LzwEntry))) goto out;
        if (n < 8) {
            why = LzwStop::End;
            goto out;
        }
        if (ne == widthEnd) goto out;
    }
    for (;;) {
        uint64_t lo, hi;
        const unsigned n = NextGroup<W>(in, lo, hi);
        if (!room(0)) break;
        if (n == 8) {
            if (!StepEightAt<W, 5>(lo, hi, step)) break;
            if (ne == widthEnd) break;
            continue;
        }
        for (unsigned i = 0; i < n; ++i)
            if (!step(CodeOf<W>(lo, hi, i) * sizeof(LzwEntry))) goto out;
        why = LzwStop::End;
        break;
    }
out:
    s.w = w;
    s.pp = pp;
    s.prev = static_cast<unsigned>(prev - tab);
    s.ne = ne;
    return why;
}

// Groups of W-bit codes from a full table: nothing is added until CLEAR.
template <int W>
LzwStop LzwFull(Job& r, const LzwEntry* const tab, LzwState& s, uint8_t* const st) {
    uint8_t* const stEnd = st + kStageBlock;
    Input& in = r.in;
    uint8_t* w = s.w;
    LzwStop why = LzwStop::End;
    auto step = [&](unsigned code) __attribute__((always_inline))->bool {
        const LzwEntry* e = tab + code;
        const unsigned len = e->length;
        Copy16(w, e->head);
        if (len > kInline) [[unlikely]] {
            if (code == 256) {
                why = LzwStop::Clear;
                return false;
            }
            PutLzwString(tab, e, w, len);
        }
        w += len;
        if (w >= stEnd) [[unlikely]] {
            Emit(r, st, static_cast<size_t>(w - st));
            w = st;
            if (r.stop()) {
                why = LzwStop::Quit;
                return false;
            }
        }
        return true;
    };
    for (;;) {
        uint64_t lo, hi;
        const unsigned n = NextGroup<W>(in, lo, hi);
        if (n == 8) {
            if (!StepEight<W>(lo, hi, step)) break;
            continue;
        }
        for (unsigned i = 0; i < n; ++i)
            if (!step(CodeOf<W>(lo, hi, i))) goto out;
        why = LzwStop::End;
        break;
    }
out:
    s.w = w;
    return why;
}

LzwStop LzwGrowAt(int width, Job& r, LzwEntry* tab, LzwState& s, uint8_t* st) {
    switch (width) {
        case 9: return LzwGrow<9>(r, tab, s, st);
        case 10: return LzwGrow<10>(r, tab, s, st);
        case 11: return LzwGrow<11>(r, tab, s, st);
        case 12: return LzwGrow<12>(r, tab, s, st);
        default: return LzwGrow<13>(r, tab, s, st);
    }
}

void DecodeLzw(Job& r, int maxBits) {
    DecoderTables& t = TablesOf(r);
    LzwEntry* const tab = t.lzw;
    for (unsigned c = 0; c < 256; ++c) {
        tab[c].length = 1;
        tab[c].head[0] = static_cast<uint8_t>(c);
    }
    tab[256].length = kClearLength;
    uint8_t* const st = t.stage.data();
    LzwState s;
    s.w = st;
    for (;;) {
        // A table's life: the width grows from 9 until the table is full, up to CLEAR.
        int width = 9;
        s.fresh = true;
        s.ne = tab + 257;
        s.pp = s.w;
        LzwStop why;
        while ((why = LzwGrowAt(width, r, tab, s, st)) == LzwStop::Width && width < maxBits)
            ++width;
        if (why == LzwStop::Width)
            why = maxBits == 12 ? LzwFull<12>(r, tab, s, st) : LzwFull<13>(r, tab, s, st);
        if (why == LzwStop::Quit) return;
        if (why == LzwStop::End) break;
    }
    Emit(r, st, static_cast<size_t>(s.w - st));
}

}  // namespace

void DecodeOldCrunch(Job& j) { OldCrunch(j, false); }

void DecodeOldCrunchFast(Job& j) { OldCrunch(j, true); }

// The first byte gives the largest code width, which is always 12.
void DecodeCrunched(Job& j) {
    const int bits = NextByte(j.in);
    if (bits < 0) {
        j.corrupt = "data cut short";
    } else if (bits != 12) {
        j.corrupt = "packed with " + std::to_string(bits) + " bits, not 12";
    } else {
        DecodeLzw(j, 12);
    }
}

void DecodeSquashed(Job& j) { DecodeLzw(j, 13); }

}  // namespace zk::arc
