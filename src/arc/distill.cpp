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
                const TreeEntry e{static_cast<uint16_t>(v - b.n), static_cast<uint8_t>(d), 1};
                for (unsigned j = c; j < (1u << kTreeLookupBits); j += 1u << d) b.t.tree[j] = e;
            }
            continue;
        }
        if (v & 1) {
            b.bad = true;
            return;
        }
        if (d == kTreeLookupBits)
            b.t.tree[c] = TreeEntry{static_cast<uint16_t>(v), static_cast<uint8_t>(d), 0};
        Walk(b, v, d, c);
    }
}

}  // namespace

void DecodeDistilled(Job& j) {
    FamilyTables& t = FamilyTablesOf(j);
    In& in = j.in;
    if (!Need(in, 24)) {
        j.corrupt = "tree cut short";
        return;
    }
    const unsigned n = Take(in, 16);
    const int width = static_cast<int>(Take(in, 8));
    if (n < 2 || n > kMaxSlots || (n & 1)) {
        j.corrupt = "tree of " + std::to_string(n) + " slots";
        return;
    }
    if (width < 1 || width > 16) {
        j.corrupt = "tree slots of " + std::to_string(width) + " bits";
        return;
    }
    for (unsigned i = 0; i < n; ++i) {
        if (!Need(in, width)) {
            j.corrupt = "tree cut short";
            return;
        }
        t.slots[i] = static_cast<uint16_t>(Take(in, width));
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
    size_t w = kWindow;  // where the next byte goes
    const size_t wend = kWindow + kStage;
    uint64_t pos = 0;  // bytes of this member so far
    const uint64_t want = j.out.limit;
    auto flushBlock = [&]() {
        Put(j.out, h + kWindow, w - kWindow);
        std::memmove(h, h + w - kWindow, kWindow);
        w = kWindow;
    };
    while (pos < want) {
        // A symbol: the look-up table for short codes, the tree for the rest. With 32 bits in
        // hand a short symbol and a whole distance need no further check.
        if (in.nb < 32) Fill(in);
        unsigned sym = 0;
        unsigned pair = n - 2;  // where a walk down the tree starts: the root, or below the table
        bool walk = true;
        if (in.nb >= kTreeLookupBits) {
            const TreeEntry e = t.tree[Peek(in, kTreeLookupBits)];
            Drop(in, e.bits);
            sym = e.value;
            pair = e.value;
            walk = !e.leaf;
        }
        while (walk) {
            if (in.nb == 0) Fill(in);
            if (in.nb == 0) goto cut;
            const unsigned v = t.slots[pair + Take(in, 1)];
            if (v >= n) {
                sym = v - n;
                walk = false;
            }
            pair = v;
        }
        if (sym < 256) {
            h[w++] = static_cast<uint8_t>(sym);
            ++pos;
        } else if (sym == kEnd) {
            break;
        } else {
            const unsigned len = sym - kFirstMatch + kMinMatch;
            if (!Need(in, 8)) {
                // Fewer than 8 bits left: the code may still be short enough.
                if (in.nb == 0) goto cut;
                const unsigned k = t.offsetLen[Peek(in, in.nb)];
                if (k > static_cast<unsigned>(in.nb)) goto cut;
            }
            const unsigned v = Peek(in, in.nb < 8 ? in.nb : 8);
            const unsigned d = t.offsetSym[v];
            Drop(in, t.offsetLen[v]);
            int e = 7;
            if (pos < 4036) {
                e = 0;
                while (e < 7 && pos + 60 >= (uint64_t{64} << e)) ++e;
            }
            if (!Need(in, e)) goto cut;
            const unsigned dist = (d << e) + Take(in, e) + 1;
            uint8_t* dst = h + w;
            const uint8_t* src = dst - dist;
            if (dist >= 8) {
                // Eight bytes a step, each step reading only bytes already written; the last
                // may run up to 7 bytes past the match, into room that follows the block.
                for (unsigned k = 0; k < len; k += 8) std::memcpy(dst + k, src + k, 8);
            } else {
                for (unsigned k = 0; k < len; ++k) dst[k] = src[k];
            }
            w += len;
            pos += len;
        }
        if (w + 64 > wend) {
            flushBlock();
            if (j.stop()) return;
        }
    }
cut:
    Put(j.out, h + kWindow, w - kWindow);
}

}  // namespace zk::arc::family
