// Method 11, "distilled": LZ77 over an 8 KB window with one stored Huffman tree.
//
// The data start with the tree: a count N of node slots (u16), the width L of a slot (u8) and
// N slots of L bits. Slots come in pairs, one pair per node (0-child, 1-child); the root is
// the last pair; a slot value below N points to a pair, any other is the leaf of symbol
// value - N. Symbols 0-255 are bytes, 256 ends the data, 257-314 are matches of 3 to 60
// bytes whose distance follows in a fixed code of 64 symbols plus up to 7 extra bits (more as
// the output grows). Bytes before the start of the output read as spaces.
#include "arc/family.h"

namespace zk::arc::family {

namespace {

constexpr unsigned kEnd = 256;
constexpr unsigned kFirstMatch = 257;
constexpr unsigned kMinMatch = 3;

// The fixed distance code: each symbol's bits in the order they are read.
const char* const kOffsetCodes[64] = {
    "000",      "0100",     "0010",     "0011",     "10000",    "01100",    "01010",    "01110",
    "10001",    "01101",    "01011",    "01111",    "101000",   "100100",   "101100",   "101010",
    "100110",   "101110",   "101001",   "100101",   "101101",   "101011",   "100111",   "101111",
    "1100000",  "1110000",  "1101000",  "1100100",  "1110100",  "1101100",  "1100010",  "1110010",
    "1101010",  "1100110",  "1110110",  "1101110",  "1100001",  "1110001",  "1101001",  "1100101",
    "1110101",  "1101101",  "1100011",  "1110011",  "1101011",  "1100111",  "1110111",  "1101111",
    "11110000", "11111000", "11110100", "11111100", "11110010", "11111010", "11110110", "11111110",
    "11110001", "11111001", "11110101", "11111101", "11110011", "11111011", "11110111", "11111111",
};

void BuildOffsetLookup(FamilyTables& t) {
    for (unsigned d = 0; d < 64; ++d) {
        const char* s = kOffsetCodes[d];
        const unsigned len = static_cast<unsigned>(std::strlen(s));
        unsigned v = 0;
        for (unsigned k = 0; k < len; ++k) v |= static_cast<unsigned>(s[k] - '0') << k;
        for (unsigned j = v; j < 256; j += 1u << len) {
            t.offsetLen[j] = static_cast<uint8_t>(len);
            t.offsetSym[j] = static_cast<uint8_t>(d);
        }
    }
}

struct TreeBuild {
    FamilyTables& t;
    unsigned n;                   // slots
    uint8_t seen[kMaxSlots / 2];  // pairs already reached: a second way in is a loop
    bool bad = false;
};

// Fills the look-up table below the pair at `pair`, reached by `code` of `depth` bits.
void Walk(TreeBuild& b, unsigned pair, int depth, unsigned code) {
    if (b.bad) return;
    if (b.seen[pair / 2] || depth >= kMaxCodeDepth) {
        b.bad = true;
        return;
    }
    b.seen[pair / 2] = 1;
    for (unsigned bit = 0; bit < 2 && !b.bad; ++bit) {
        const unsigned v = b.t.slots[pair + bit];
        // Only the first kTreeLookupBits bits of a code index the look-up table; deeper
        // codes (up to kMaxCodeDepth, past the width of c) need no more of them.
        const unsigned c = depth < kTreeLookupBits ? code | bit << depth : code;
        const int d = depth + 1;
        if (v >= b.n) {
            if (v - b.n >= kSymbols) {
                b.bad = true;
                return;
            }
            if (d <= kTreeLookupBits) {
                const unsigned sym = v - b.n;
                const TreeEntry e{static_cast<uint16_t>(sym), static_cast<uint8_t>(d),
                                  sym < 256 ? kTreeLiteral : kTreeSymbol};
                for (unsigned j = c; j < (1u << kTreeLookupBits); j += 1u << d) b.t.tree[j] = e;
            }
            continue;
        }
        if (v & 1) {
            b.bad = true;
            return;
        }
        if (d == kTreeLookupBits)
            b.t.tree[c] = TreeEntry{static_cast<uint16_t>(v), static_cast<uint8_t>(d), kTreeLonger};
        Walk(b, v, d, c);
    }
}

}  // namespace

void DecodeDistilled(Job& j) {
    FamilyTables& t = FamilyTablesOf(j);
    Bits in(j.in);
    if (!in.Need(24)) {
        j.corrupt = "tree cut short";
        return;
    }
    const unsigned n = in.Take(16);
    const int width = static_cast<int>(in.Take(8));
    if (n < 2 || n > kMaxSlots || (n & 1)) {
        j.corrupt = "tree of " + std::to_string(n) + " slots";
        return;
    }
    if (width < 1 || width > 16) {
        j.corrupt = "tree slots of " + std::to_string(width) + " bits";
        return;
    }
    for (unsigned i = 0; i < n; ++i) {
        if (!in.Need(width)) {
            j.corrupt = "tree cut short";
            return;
        }
        t.slots[i] = static_cast<uint16_t>(in.Take(width));
    }
    TreeBuild b{t, n, {}, false};
    Walk(b, n - 2, 0, 0);
    if (b.bad) {
        j.corrupt = "bad tree";
        return;
    }
    BuildOffsetLookup(t);

    // The window: kWindow bytes of history (spaces at first), then the block being built.
    uint8_t* const h = t.hist.data();
    std::memset(h, ' ', kWindow);
    uint8_t* const block = h + kWindow;
    uint8_t* const blockEnd = block + kStage;
    uint8_t* o = block;  // where the next byte goes
    uint64_t done = 0;   // bytes of the member put out before the block
    const uint64_t want = j.out.limit;
    // Distances carry `extra` low bits, one more each time the output reaches `nextExtra`, up
    // to 7.
    int extra = 0;
    uint64_t nextExtra = 64 - 60;
    for (;;) {
        const uint64_t pos = done + static_cast<uint64_t>(o - block);
        if (pos >= want) break;
        if (o + 64 > blockEnd) {
            Put(j.out, block, static_cast<size_t>(o - block));
            done = pos;
            std::memmove(h, o - kWindow, kWindow);
            o = block;
            if (j.stop()) break;
            continue;
        }
        // Symbols until the block is nearly full or the member has all its bytes (a match
        // may run past either; the checks above then come first).
        uint8_t* const limit = o + std::min<uint64_t>(blockEnd - 63 - o, want - pos);
        while (o < limit) {
            // A symbol: the look-up table for short codes, the tree for the rest. With 32 bits
            // in hand a short symbol and a whole distance need no further check.
            if (in.nb < 32) in.Fill();
            unsigned sym = 0;
            unsigned pair = n - 2;  // where a walk starts: the root, or below the table
            bool walk = true;
            if (in.nb >= kTreeLookupBits) {
                const TreeEntry e = t.tree[in.Peek(kTreeLookupBits)];
                in.Drop(e.bits);
                if (e.kind == kTreeLiteral) {
                    *o++ = static_cast<uint8_t>(e.value);
                    continue;
                }
                sym = e.value;
                pair = e.value;
                walk = e.kind == kTreeLonger;
            }
            while (walk) {
                if (!in.Need(1)) goto finish;
                const unsigned v = t.slots[pair + in.Peek(1)];
                in.Drop(1);
                if (v >= n) {
                    sym = v - n;
                    walk = false;
                }
                pair = v;
            }
            if (sym < 256) {
                *o++ = static_cast<uint8_t>(sym);
                continue;
            }
            if (sym == kEnd) goto finish;
            const unsigned len = sym - kFirstMatch + kMinMatch;
            if (!in.Need(8)) {
                // Fewer than 8 bits left: the code may still be short enough.
                if (in.nb == 0) goto finish;
                const unsigned k = t.offsetLen[in.Peek(in.nb)];
                if (k > static_cast<unsigned>(in.nb)) goto finish;
            }
            const unsigned v = in.Peek(in.nb < 8 ? in.nb : 8);
            const unsigned d = t.offsetSym[v];
            in.Drop(t.offsetLen[v]);
            if (extra < 7)
                while (extra < 7 && done + static_cast<uint64_t>(o - block) >= nextExtra)
                    nextExtra = (uint64_t{64} << ++extra) - 60;
            if (!in.Need(extra)) goto finish;
            const unsigned dist = (d << extra) + in.Peek(extra) + 1;
            in.Drop(extra);
            const uint8_t* from = o - dist;
            // Wide steps, each reading only bytes already written; the last may run up to 15
            // bytes past the match, into the room that follows the block. The window before
            // the block holds every distance, so a match never wraps.
            if (dist >= 16) {
                for (unsigned k = 0; k < len; k += 16) std::memcpy(o + k, from + k, 16);
            } else if (dist >= 8) {
                for (unsigned k = 0; k < len; k += 8) std::memcpy(o + k, from + k, 8);
            } else {
                for (unsigned k = 0; k < len; ++k) o[k] = from[k];
            }
            o += len;
        }
    }
finish:
    Put(j.out, block, static_cast<size_t>(o - block));
}

}  // namespace zk::arc::family
