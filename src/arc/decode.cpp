// Decoders for ARC methods 1 to 9.
//
// Data flow for one member: the archive is read in blocks into Input; the method's decoder
// turns it into bytes in the stage buffer (Huffman and LZW output) or passes it straight on;
// the run-length layer (methods 3, 4, 6, 7, 8) expands the stage into Output; Output keeps a
// large block, computes the CRC over it and hands it to the writer. Output stops accepting
// bytes at the header's original size and notes that more were offered.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arc/arc.h"
#include "arc/family.h"
#include "arc/stream.h"

namespace zk::arc {

namespace {

constexpr size_t kStageBlock = 64 * 1024;
constexpr size_t kMaxString = 8192;  // longest LZW string, with room to spare
constexpr int kLookupBits = 12;      // first-level table of the Huffman decoder
constexpr uint16_t kNoPred = 0xFFFF;

// Eight-byte loads below read the bytes in little-endian order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// ---- CRC-16, eight bytes a step ----

struct CrcTables {
    uint16_t t[8][256];
    CrcTables() {
        for (unsigned b = 0; b < 256; ++b) {
            uint16_t c = static_cast<uint16_t>(b);
            for (int k = 0; k < 8; ++k)
                c = static_cast<uint16_t>((c & 1) ? (c >> 1) ^ 0xA001 : c >> 1);
            t[0][b] = c;
        }
        for (int k = 1; k < 8; ++k) {
            for (unsigned b = 0; b < 256; ++b) {
                uint16_t c = t[k - 1][b];
                t[k][b] = static_cast<uint16_t>((c >> 8) ^ t[0][c & 0xFF]);
            }
        }
    }
};
const CrcTables kCrc;

}  // namespace

namespace {

uint16_t CrcBytes(uint16_t crc, const uint8_t* p, size_t n) {
    const auto& t = kCrc.t;
    while (n >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        v ^= crc;
        crc =
            static_cast<uint16_t>(t[7][v & 0xFF] ^ t[6][(v >> 8) & 0xFF] ^ t[5][(v >> 16) & 0xFF] ^
                                  t[4][(v >> 24) & 0xFF] ^ t[3][(v >> 32) & 0xFF] ^
                                  t[2][(v >> 40) & 0xFF] ^ t[1][(v >> 48) & 0xFF] ^ t[0][v >> 56]);
        p += 8;
        n -= 8;
    }
    while (n--) crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF]);
    return crc;
}

#if defined(__x86_64__)
// Large blocks are folded 16 bytes at a time with carry-less multiplication. A 16-byte block
// X, loaded little-endian, is the polynomial whose highest term is bit 0 of its first byte,
// the order in which the CRC takes bits. Its low and high halves H and L give
// X * x^128 = H * x^192 + L * x^128, so folding one block into the next needs only
// x^191 and x^127 mod P (one less, because a carry-less product of two such reflected
// 64-bit values comes out one place short). Four blocks are kept in flight, each folded
// 512 bits ahead, and joined at the end. The CRC of the remaining 16-byte value and of the
// tail is then taken bytewise; with a start value of 0 every step keeps the polynomial
// the same modulo P, so the result is the CRC of the whole.
constexpr uint64_t ReflectedPowerModP(unsigned k) {
    uint32_t r = 1;  // x^0
    for (unsigned i = 0; i < k; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x18005;
    }
    uint64_t c = 0;
    for (unsigned b = 0; b < 16; ++b)
        if (r >> b & 1) c |= uint64_t{1} << (63 - b);
    return c;
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) uint16_t CrcFolded(uint16_t crc, const uint8_t* p,
                                                            size_t n) {
    // The running CRC joins as the first bytes' extra terms: crc ^ first two bytes.
    uint8_t first[16];
    std::memcpy(first, p, 16);
    first[0] ^= static_cast<uint8_t>(crc);
    first[1] ^= static_cast<uint8_t>(crc >> 8);
    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(ReflectedPowerModP(127)),
                                      static_cast<long long>(ReflectedPowerModP(191)));
    const __m128i k4 = _mm_set_epi64x(static_cast<long long>(ReflectedPowerModP(511)),
                                      static_cast<long long>(ReflectedPowerModP(575)));
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    p += 64;
    n -= 64;
    while (n >= 64) {
        a = _mm_xor_si128(fold(a, k4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        b = _mm_xor_si128(fold(b, k4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        c = _mm_xor_si128(fold(c, k4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        d = _mm_xor_si128(fold(d, k4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
        p += 64;
        n -= 64;
    }
    __m128i x = _mm_xor_si128(fold(a, k1), b);
    x = _mm_xor_si128(fold(x, k1), c);
    x = _mm_xor_si128(fold(x, k1), d);
    while (n >= 16) {
        x = _mm_xor_si128(fold(x, k1), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        n -= 16;
    }
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
    return CrcBytes(CrcBytes(0, rest, 16), p, n);
}

const bool kHaveClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif

}  // namespace

uint16_t Crc16(uint16_t crc, const uint8_t* p, size_t n) {
#if defined(__x86_64__)
    if (n >= 256 && kHaveClmul) return CrcFolded(crc, p, n);
#endif
    return CrcBytes(crc, p, n);
}

struct HuffEntry {
    uint16_t value;  // symbol for a leaf, node index otherwise
    uint8_t bits;
    uint8_t leaf;
};

// An LZW table entry: the first kInline bytes of its string (its head) and its length; a
// longer string also keeps its prefix code and last byte, and is written from its end back to
// the entry whose string fits in the head. The old crunch keeps the prefix of every entry,
// 0xFFFF for a single byte, because its hash needs it.
constexpr unsigned kInline = 16;
struct alignas(32) LzwEntry {
    uint8_t head[kInline];
    uint16_t length;
    uint16_t prefix;
    uint8_t suffix;
};

struct DecoderTables {
    std::vector<uint8_t> in = std::vector<uint8_t>(kInBlock);
    std::vector<uint8_t> out = std::vector<uint8_t>(kOutBlock);
    // Room past the block for two whole strings and the head copied beyond the last.
    std::vector<uint8_t> stage = std::vector<uint8_t>(kStageBlock + 2 * kMaxString + 64);
    LzwEntry lzw[8192];  // methods 5 to 9
    // Methods 5, 6 and 7: the collision chains of the hashed table of 4096 slots.
    uint16_t link[4096];
    uint8_t used[4096];
    // Method 4.
    int16_t child[256][2];
    HuffEntry lookup[1 << kLookupBits];
};

// The tables are not cleared: each decoder sets what it reads before reading it. (Clearing
// them cost a run of many small members a tenth of its time.)
Decoder::Decoder() : t(new DecoderTables) {}
Decoder::~Decoder() = default;

namespace {

struct Run {
    DecoderTables* t = nullptr;
    Input in;
    Output out;
    Rle rle;
    bool useRle = false;
    bool stop = false;  // output is over its limit or the writer failed
    std::string corrupt;
};

void Emit(Run& r, size_t n) {
    if (r.useRle) {
        RleDecode(r.rle, r.out, r.t->stage.data(), n);
    } else {
        Put(r.out, r.t->stage.data(), n);
    }
    r.stop = r.out.over || r.out.failed;
}

// ---- methods 1, 2, 3 ----

// Stored data from a file are read straight into the output block.
void DecodeStoredFile(Run& r) {
    Output& o = r.out;
    while (!r.stop && r.in.left) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kOutBlock - o.len, r.in.left));
        ssize_t k;
        do {
            k = pread(r.in.fd, o.buf + o.len, want, static_cast<off_t>(r.in.off));
        } while (k < 0 && errno == EINTR);
        if (k <= 0) {
            r.in.error = true;
            return;
        }
        r.in.left -= static_cast<uint64_t>(k);
        r.in.off += static_cast<uint64_t>(k);
        o.len += Room(o, static_cast<size_t>(k));
        if (o.len == kOutBlock) Flush(o);
        r.stop = o.over || o.failed;
    }
}

void DecodeCopy(Run& r) {
    if (!r.useRle && !r.in.mem) {
        DecodeStoredFile(r);
        return;
    }
    while (!r.stop && Refill(r.in)) {
        const size_t n = static_cast<size_t>(r.in.end - r.in.p);
        if (r.useRle) {
            RleDecode(r.rle, r.out, r.in.p, n);
        } else {
            Put(r.out, r.in.p, n);
        }
        r.in.p = r.in.end;
        r.stop = r.out.over || r.out.failed;
    }
}

// ---- method 4: Huffman tree, then run-length ----

void BuildLookup(DecoderTables& t, int node, int depth, unsigned code) {
    for (unsigned b = 0; b < 2; ++b) {
        const int v = t.child[node][b];
        const unsigned c = code | b << depth;
        const int d = depth + 1;
        if (v < 0) {
            const HuffEntry e{static_cast<uint16_t>(~v), static_cast<uint8_t>(d),
                              static_cast<uint8_t>(~v == 256 ? 2 : 1)};
            for (unsigned j = c; j < (1u << kLookupBits); j += 1u << d) t.lookup[j] = e;
        } else if (d == kLookupBits) {
            t.lookup[c] = HuffEntry{static_cast<uint16_t>(v), static_cast<uint8_t>(d), 0};
        } else {
            BuildLookup(t, v, d, c);
        }
    }
}

void DecodeSqueeze(Run& r) {
    DecoderTables& t = *r.t;
    int lo = NextByte(r.in), hi = NextByte(r.in);
    if (hi < 0) {
        r.corrupt = "decode tree cut short";
        return;
    }
    const int nodes = lo | hi << 8;
    if (nodes > 256) {
        r.corrupt = "decode tree has " + std::to_string(nodes) + " nodes";
        return;
    }
    for (int i = 0; i < nodes; ++i) {
        for (int b = 0; b < 2; ++b) {
            int l = NextByte(r.in), h = NextByte(r.in);
            if (h < 0) {
                r.corrupt = "decode tree cut short";
                return;
            }
            const int v = static_cast<int16_t>(static_cast<uint16_t>(l | h << 8));
            if (v >= nodes || v < -257) {
                r.corrupt = "bad decode tree";
                return;
            }
            t.child[i][b] = static_cast<int16_t>(v);
        }
    }
    if (nodes == 0) return;  // a tree that holds only the end code
    BuildLookup(t, 0, 0, 0);

    constexpr unsigned kMask = (1u << kLookupBits) - 1;
    uint8_t* st = t.stage.data();
    size_t pos = 0;
    uint64_t bb = 0;
    int nb = 0;
    const HuffEntry* const lookup = t.lookup;
    // Running out of data ends the stream, also inside a code: arc often cuts the end code short.
    for (;;) {
        Fill(r.in, bb, nb);
        // Codes that each fit the table, as long as the bits last (at least four from a
        // refill, as long as the stage has room for 64); anything else goes below.
        if (nb >= kLookupBits) {
            HuffEntry e = lookup[bb & kMask];
            const size_t stop = pos + 64;
            while (e.leaf == 1 && pos < stop) {
                bb >>= e.bits;
                nb -= e.bits;
                st[pos++] = static_cast<uint8_t>(e.value);
                if (nb < kLookupBits) break;
                e = lookup[bb & kMask];
            }
            if (pos >= kStageBlock) {
                Emit(r, pos);
                pos = 0;
                if (r.stop) return;
            }
            if (nb < kLookupBits || e.leaf == 1) continue;
        }
        int sym = 256;
        int node = 0;
        bool walk = true;
        if (nb >= kLookupBits) {
            const HuffEntry e = t.lookup[bb & kMask];
            bb >>= e.bits;
            nb -= e.bits;
            if (e.leaf) {
                sym = e.value;
                walk = false;
            } else {
                node = e.value;
            }
        }
        if (walk) {
            for (;;) {
                if (nb == 0) {
                    Fill(r.in, bb, nb);
                    if (nb == 0) goto done;
                }
                const int v = t.child[node][bb & 1];
                bb >>= 1;
                --nb;
                if (v < 0) {
                    sym = ~v;
                    break;
                }
                node = v;
            }
        }
        if (sym == 256) break;
        st[pos++] = static_cast<uint8_t>(sym);
        if (pos >= kStageBlock) {
            Emit(r, pos);
            pos = 0;
            if (r.stop) return;
        }
    }
done:
    Emit(r, pos);
}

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

// Hands on the stage up to the previous string, which moves to the front. False to stop.
inline bool EmitKeeping(Run& r, uint8_t* st, uint8_t*& w, uint8_t*& pp) {
    Emit(r, static_cast<size_t>(pp - st));
    if (r.stop) return false;
    const size_t keep = static_cast<size_t>(w - pp);
    std::memmove(st, pp, keep);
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

void DecodeOldCrunch(Run& r, bool fastHash) {
    DecoderTables& t = *r.t;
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
                    Emit(r, static_cast<size_t>(w - st));
                    w = st;
                    if (r.stop) {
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
            Emit(r, static_cast<size_t>(w - st));
            w = st;
            if (r.stop) return;
        }
    }
done:
    Emit(r, static_cast<size_t>(w - st));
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
    uint8_t ph[kInline] = {};  // the head of the previous string
    uint8_t* w = nullptr;      // where the next string goes in the stage
    uint8_t* pp = nullptr;     // where the previous string starts (it ends at w)
    unsigned prev = 0;         // the previous code
    LzwEntry* ne = nullptr;    // the entry to define next
    bool fresh = true;         // the next code is the first of a new table
};

enum class LzwStop { Width, Clear, End, Quit };

// The next group of W-bit codes: its bytes, read in two eight-byte words. Returns how many
// codes it holds: 8, fewer at the end of the data, 0 when none is left.
// The bytes of a group that runs past the block read, or past the end of the data.
template <int W>
[[gnu::noinline]] unsigned NextGroupSlow(Input& in, uint64_t& lo, uint64_t& hi) {
    uint8_t local[W + 8] = {};
    unsigned bytes = 0;
    for (int b; bytes < W && (b = NextByte(in)) >= 0;) local[bytes++] = static_cast<uint8_t>(b);
    std::memcpy(&lo, local, 8);
    std::memcpy(&hi, local + 4 * W / 8, 8);
    hi >>= 4 * W % 8;
    return bytes * 8 / W;
}

template <int W>
inline unsigned NextGroup(Input& in, uint64_t& lo, uint64_t& hi) {
    if (in.end - in.p < W + 8) [[unlikely]]
        return NextGroupSlow<W>(in, lo, hi);
    std::memcpy(&lo, in.p, 8);
    std::memcpy(&hi, in.p + 4 * W / 8, 8);
    hi >>= 4 * W % 8;  // the first four codes take 4 * W bits
    in.p += W;
    return 8;
}

template <int W>
inline unsigned CodeOf(uint64_t lo, uint64_t hi, unsigned i) {
    constexpr uint64_t kMask = (uint64_t{1} << W) - 1;
    return static_cast<unsigned>(((i < 4 ? lo : hi) >> ((i & 3) * W)) & kMask);
}

// A whole group of eight codes through `step`, unrolled; false as soon as one step says stop.
template <int W, class Step>
[[gnu::always_inline]] inline bool StepEight(uint64_t lo, uint64_t hi, Step& step) {
    return step(CodeOf<W>(lo, hi, 0)) && step(CodeOf<W>(lo, hi, 1)) && step(CodeOf<W>(lo, hi, 2)) &&
           step(CodeOf<W>(lo, hi, 3)) && step(CodeOf<W>(lo, hi, 4)) && step(CodeOf<W>(lo, hi, 5)) &&
           step(CodeOf<W>(lo, hi, 6)) && step(CodeOf<W>(lo, hi, 7));
}

// Groups of W-bit codes while the table grows; each code but a table's first adds an entry.
// Stops where the width must grow (Width), at CLEAR, at the end of the data, or at a fault
// or a stop of the output (Quit).
template <int W>
LzwStop LzwGrow(Run& r, LzwEntry* const tab, LzwState& s, uint8_t* const st) {
    uint8_t* const stEnd = st + kStageBlock;
    Input& in = r.in;
    uint8_t* w = s.w;
    uint8_t* pp = s.pp;
    unsigned prev = s.prev;
    LzwEntry* ne = s.ne;
    LzwEntry* const widthEnd = tab + (1u << W);
    // The previous string's head is kept in hand: the new entry's head is written from it
    // and the first byte of the current string, with no reading back of bytes just stored.
    Head16 ph = Load16(s.ph);
    // Where the next check is due: the width's end, or as many codes as surely fit in the
    // stage at 16 bytes each. Longer strings ask for the check themselves.
    LzwEntry* due = ne + 1;
    LzwStop why = LzwStop::Width;
    // One code; false when the groups end (why tells how).
    auto step = [&](unsigned code) __attribute__((always_inline))->bool {
        const LzwEntry* e = tab + code;
        const size_t plen = static_cast<size_t>(w - pp);
        size_t len = e->length;
        Head16 cur;
        if (e >= ne) [[unlikely]] {
            if (e != ne) {
                r.corrupt = "code " + std::to_string(code) + " beyond next free code " +
                            std::to_string(ne - tab);
                why = LzwStop::Quit;
                return false;
            }
            // The code about to be defined: the previous string and its first byte.
            if (plen <= kInline) {
                Store16(w, ph);
            } else {
                std::memcpy(w, pp, plen);
            }
            w[plen] = First(ph);
            cur = Load16(w);
            len = plen + 1;
            due = ne + 1;
        } else {
            cur = Load16(e->head);
            Store16(w, cur);
            if (len > kInline) [[unlikely]] {
                if (code == 256) {
                    why = LzwStop::Clear;
                    return false;
                }
                PutLzwString(tab, e, w, static_cast<unsigned>(len));
                due = ne + 1;
            }
        }
        Store16(ne->head, ph);
        ne->length = static_cast<uint16_t>(plen + 1);
        if (plen < kInline) {
            ne->head[plen] = First(cur);
        } else {
            ne->prefix = static_cast<uint16_t>(prev);
            ne->suffix = First(cur);
        }
        ph = cur;
        prev = code;
        pp = w;
        w += len;
        if (++ne == due) [[unlikely]] {
            if (stEnd - w < static_cast<ptrdiff_t>(kInline) && !EmitKeeping(r, st, w, pp)) {
                why = LzwStop::Quit;
                return false;
            }
            due = std::min(widthEnd, ne + (stEnd - w) / static_cast<ptrdiff_t>(kInline));
        }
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
            pp = w;
            *w++ = static_cast<uint8_t>(code);
            ph = Load16(tab[code].head);
            prev = code;
            ne = tab + 257;
            due = ne + 1;
            break;
        }
        for (unsigned i = 1; i < n; ++i)
            if (!step(CodeOf<W>(lo, hi, i))) goto out;
        if (n < 8) {
            why = LzwStop::End;
            goto out;
        }
        if (ne == widthEnd) goto out;
    }
    for (;;) {
        uint64_t lo, hi;
        const unsigned n = NextGroup<W>(in, lo, hi);
        if (n == 8) {
            if (!StepEight<W>(lo, hi, step)) break;
            if (ne == widthEnd) break;
            continue;
        }
        for (unsigned i = 0; i < n; ++i)
            if (!step(CodeOf<W>(lo, hi, i))) goto out;
        why = LzwStop::End;
        break;
    }
out:
    Store16(s.ph, ph);
    s.w = w;
    s.pp = pp;
    s.prev = prev;
    s.ne = ne;
    return why;
}

// Groups of W-bit codes from a full table: nothing is added until CLEAR.
template <int W>
LzwStop LzwFull(Run& r, const LzwEntry* const tab, LzwState& s, uint8_t* const st) {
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
            Emit(r, static_cast<size_t>(w - st));
            w = st;
            if (r.stop) {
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

LzwStop LzwGrowAt(int width, Run& r, LzwEntry* tab, LzwState& s, uint8_t* st) {
    switch (width) {
        case 9: return LzwGrow<9>(r, tab, s, st);
        case 10: return LzwGrow<10>(r, tab, s, st);
        case 11: return LzwGrow<11>(r, tab, s, st);
        case 12: return LzwGrow<12>(r, tab, s, st);
        default: return LzwGrow<13>(r, tab, s, st);
    }
}

void DecodeLzw(Run& r, int maxBits) {
    DecoderTables& t = *r.t;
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
    Emit(r, static_cast<size_t>(s.w - st));
}

DecodeReport Decode(Decoder& dec, Input in, uint8_t method, uint32_t origSize, uint16_t crc,
                    WriteFn write, void* ctx) {
    DecodeReport rep;
    if (method < 1 || method > 9) {
        rep.result = DecodeResult::Unsupported;
        return rep;
    }
    Run r;
    r.t = dec.t.get();
    r.in = in;
    r.in.buf = r.t->in.data();
    r.out.buf = r.t->out.data();
    r.out.limit = origSize;
    r.out.write = write;
    r.out.ctx = ctx;
    r.useRle = method == 3 || method == 4 || method == 6 || method == 7 || method == 8;
    switch (method) {
        case 1:
        case 2:
        case 3: DecodeCopy(r); break;
        case 4: DecodeSqueeze(r); break;
        case 5: DecodeOldCrunch(r, false); break;
        case 6: DecodeOldCrunch(r, false); break;
        case 7: DecodeOldCrunch(r, true); break;
        case 8: {
            const int bits = NextByte(r.in);
            if (bits < 0) {
                r.corrupt = "data cut short";
            } else if (bits != 12) {
                r.corrupt = "packed with " + std::to_string(bits) + " bits, not 12";
            } else {
                DecodeLzw(r, 12);
            }
            break;
        }
        case 9: DecodeLzw(r, 13); break;
    }
    Flush(r.out);
    rep.written = r.out.total;
    rep.crc = r.out.crc;
    if (r.in.error) {
        rep.result = DecodeResult::ReadError;
    } else if (!r.corrupt.empty()) {
        rep.result = DecodeResult::Corrupt;
        rep.detail = r.corrupt;
    } else if (r.out.failed) {
        rep.result = DecodeResult::WriteError;
    } else if (r.out.over && method != 4) {
        // Only squeezed data are known to carry extra bytes (a repeated final run).
        rep.result = DecodeResult::Long;
    } else if (r.out.total < origSize) {
        rep.result = DecodeResult::Short;
    } else if (r.out.crc != crc) {
        rep.result = DecodeResult::BadCrc;
    }
    return rep;
}

}  // namespace

namespace {

// Acorn headers set bit 7 of the method byte; their methods 1 to 9 are the usual ones.
uint8_t PlainMethod(uint8_t method) {
    return method >= 0x81 && method <= 0x89 ? static_cast<uint8_t>(method & 0x7F) : method;
}

}  // namespace

DecodeReport DecodeMember(Decoder& d, int fd, const MemberHeader& h, WriteFn write, void* ctx) {
    if (IsFamilyMethod(h.method)) {
        if (!d.f) d.f = std::make_unique<FamilyTables>();
        return DecodeFamily(*d.f, h.method, fd, h.dataOffset, nullptr, h.storedSize, h.origSize,
                            h.crc, write, ctx);
    }
    Input in;
    in.fd = fd;
    in.off = h.dataOffset;
    in.left = h.storedSize;
    return Decode(d, in, PlainMethod(h.method), h.origSize, h.crc, write, ctx);
}

DecodeReport DecodeMember(Decoder& d, const ArchiveWalk& w, const MemberHeader& h, WriteFn write,
                          void* ctx) {
    if (h.dataOffset >= w.windowAt && h.dataOffset + h.storedSize <= w.windowAt + w.windowLen)
        return DecodeBuffer(d, h.method, w.window.data() + (h.dataOffset - w.windowAt),
                            h.storedSize, h.origSize, h.crc, write, ctx);
    return DecodeMember(d, w.fd, h, write, ctx);
}

DecodeReport DecodeBuffer(Decoder& d, uint8_t method, const uint8_t* data, size_t n,
                          uint32_t origSize, uint16_t crc, WriteFn write, void* ctx) {
    static const uint8_t kEmpty = 0;
    if (IsFamilyMethod(method)) {
        if (!d.f) d.f = std::make_unique<FamilyTables>();
        return DecodeFamily(*d.f, method, -1, 0, data ? data : &kEmpty, n, origSize, crc, write,
                            ctx);
    }
    Input in;
    in.mem = data ? data : &kEmpty;
    in.left = n;
    return Decode(d, in, PlainMethod(method), origSize, crc, write, ctx);
}

std::string DescribeResult(const DecodeReport& r) {
    switch (r.result) {
        case DecodeResult::Ok: return "ok";
        case DecodeResult::BadCrc: return "fails CRC check";
        case DecodeResult::Short: return "damaged: data end early";
        case DecodeResult::Long: return "damaged: longer than its header says";
        case DecodeResult::Corrupt: return "damaged: " + r.detail;
        case DecodeResult::Unsupported: return "unknown method";
        case DecodeResult::ReadError: return "cannot read the archive";
        case DecodeResult::WriteError: return "write failed";
    }
    return "error";
}

}  // namespace zk::arc
