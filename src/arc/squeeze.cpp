// Method 4, "squeezed": a stored Huffman tree of at most 256 nodes, then the codes, least
// significant bit first; symbol 256 ends the data. The run-length layer follows.
//
// Codes that fit kLookupBits bits are decoded through a table; longer ones finish with a walk
// of the tree from the node the table gives.
#include <cstring>

#include "arc/method.h"

namespace zk::arc {

namespace {

constexpr SqueezeEntry kEndCode = SqueezeEntry{1} << 24;
constexpr SqueezeEntry kNoBytes = SqueezeEntry{1} << 25;

constexpr SqueezeEntry Entry(unsigned bits, unsigned n, unsigned firstBits, uint32_t bytes) {
    return bits | n << 8 | firstBits << 16 | SqueezeEntry{bytes} << 32;
}
constexpr unsigned BitsOf(SqueezeEntry e) { return e & 0xFF; }
constexpr unsigned CountOf(SqueezeEntry e) { return (e >> 8) & 0xFF; }
constexpr unsigned FirstBitsOf(SqueezeEntry e) { return (e >> 16) & 0xFF; }
constexpr uint32_t BytesOf(SqueezeEntry e) { return static_cast<uint32_t>(e >> 32); }

// The table entries of the codes under `node`, reached by `code` of `depth` bits: one byte,
// the end code, or the node a code longer than the table goes on from.
void BuildLookup(DecoderTables& t, int node, int depth, unsigned code) {
    for (unsigned b = 0; b < 2; ++b) {
        const int v = t.child[node][b];
        const unsigned c = code | b << depth;
        const unsigned d = static_cast<unsigned>(depth) + 1;
        if (v < 0) {
            const SqueezeEntry e = ~v == 256 ? Entry(0, 0, d, 0) | kEndCode | kNoBytes
                                             : Entry(d, 1, d, static_cast<uint32_t>(~v));
            for (unsigned j = c; j < (1u << kLookupBits); j += 1u << d) t.lookup[j] = e;
        } else if (d == kLookupBits) {
            t.lookup[c] = Entry(0, 0, d, static_cast<uint32_t>(v)) | kNoBytes;
        } else {
            BuildLookup(t, v, static_cast<int>(d), c);
        }
    }
}

// Lets each entry of a byte also take the bytes whose codes follow it whole within the
// table's bits, up to four. The bits past the first code index the entry that decodes them;
// its first code is valid when it fits in the bits left. Entries below i are read for their
// first code only, which widening keeps.
void WidenLookup(DecoderTables& t) {
    for (unsigned i = 0; i < (1u << kLookupBits); ++i) {
        const SqueezeEntry e = t.lookup[i];
        if (CountOf(e) == 0) continue;
        const unsigned first = FirstBitsOf(e);
        unsigned used = first;
        uint32_t bytes = BytesOf(e) & 0xFF;
        unsigned n = 1;
        for (; n < 4; ++n) {
            const SqueezeEntry next = t.lookup[i >> used];
            if (CountOf(next) == 0 || used + FirstBitsOf(next) > kLookupBits) break;
            bytes |= (BytesOf(next) & 0xFF) << (8 * n);
            used += FirstBitsOf(next);
        }
        t.lookup[i] = Entry(used, n, first, bytes);
    }
}

constexpr unsigned kMask = (1u << kLookupBits) - 1;

// Whole table entries in groups of four while the data have eight bytes for a refill and the
// stage has room, with the state in registers; returns the new stage position. Each entry takes
// at most kLookupBits bits and gives up to four bytes. An entry without bytes takes no bits, so
// the ones after it in its group change nothing, and the group ends the run: the code it
// stands for is taken one bit at a time by the caller.
size_t Groups(const SqueezeEntry* const lookup, Input& in, uint64_t& bbRef, int& nbRef,
              uint8_t* const st, size_t pos) {
    const uint8_t* p = in.p;
    const uint8_t* const end = in.end;
    uint64_t bb = bbRef;
    unsigned nb = static_cast<unsigned>(nbRef);
    SqueezeEntry seen = 0;
    auto one = [&]() __attribute__((always_inline)) {
        const SqueezeEntry e = lookup[bb & kMask];
        const uint32_t bytes = BytesOf(e);
        std::memcpy(st + pos, &bytes, 4);
        pos += CountOf(e);
        bb >>= BitsOf(e);
        nb -= BitsOf(e);
        seen |= e;
    };
    while (end - p >= 8 && pos < kStageBlock && !(seen & kNoBytes)) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        bb |= v << nb;
        p += (63 - nb) >> 3;
        nb |= 56;
        one();
        one();
        one();
        one();
    }
    in.p = p;
    bbRef = bb;
    nbRef = static_cast<int>(nb);
    return pos;
}

}  // namespace

void DecodeSqueezed(Job& j) {
    DecoderTables& t = TablesOf(j);
    Input& in = j.in;
    int lo = NextByte(in), hi = NextByte(in);
    if (hi < 0) {
        j.corrupt = "decode tree cut short";
        return;
    }
    const int nodes = lo | hi << 8;
    if (nodes > 256) {
        j.corrupt = "decode tree has " + std::to_string(nodes) + " nodes";
        return;
    }
    for (int i = 0; i < nodes; ++i) {
        for (int b = 0; b < 2; ++b) {
            int l = NextByte(in), h = NextByte(in);
            if (h < 0) {
                j.corrupt = "decode tree cut short";
                return;
            }
            const int v = static_cast<int16_t>(static_cast<uint16_t>(l | h << 8));
            if (v >= nodes || v < -257) {
                j.corrupt = "bad decode tree";
                return;
            }
            t.child[i][b] = static_cast<int16_t>(v);
        }
    }
    if (nodes == 0) return;  // a tree that holds only the end code
    BuildLookup(t, 0, 0, 0);
    // Widening costs about as much as decoding 8 KiB a byte a look-up saves.
    if (static_cast<uint64_t>(in.end - in.p) + in.left >= 16 * 1024) WidenLookup(t);

    uint8_t* st = t.stage.data();
    size_t pos = 0;
    uint64_t bb = 0;
    int nb = 0;
    const SqueezeEntry* const lookup = t.lookup;
    // Running out of data ends the stream, also inside a code: arc often cuts the end code short.
    for (;;) {
        pos = Groups(lookup, in, bb, nb, st, pos);
        if (pos >= kStageBlock) {
            Emit(j, st, pos);
            pos = 0;
            if (j.stop()) return;
            continue;
        }
        Fill(in, bb, nb);
        int sym = 256;
        int node = 0;
        bool walk = true;
        if (nb >= kLookupBits) {
            // One code: a byte, the end code, or the start of a code longer than the table.
            const SqueezeEntry e = lookup[bb & kMask];
            bb >>= FirstBitsOf(e);
            nb -= static_cast<int>(FirstBitsOf(e));
            if (CountOf(e)) {
                sym = static_cast<int>(BytesOf(e) & 0xFF);
                walk = false;
            } else if (e & kEndCode) {
                walk = false;
            } else {
                node = static_cast<int>(BytesOf(e));
            }
        }
        if (walk) {
            for (;;) {
                if (nb == 0) {
                    Fill(in, bb, nb);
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
            Emit(j, st, pos);
            pos = 0;
            if (j.stop()) return;
        }
    }
done:
    Emit(j, st, pos);
}

}  // namespace zk::arc
