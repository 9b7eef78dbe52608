// Method 4, "squeezed": a stored Huffman tree of at most 256 nodes, then the codes, least
// significant bit first; symbol 256 ends the data. The run-length layer follows.
//
// Codes that fit kLookupBits bits are decoded through a table; longer ones finish with a walk
// of the tree from the node the table gives.
#include "arc/method.h"

namespace zk::arc {

namespace {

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

}  // namespace

void DecodeSqueezed(Job& j) {
    DecoderTables& t = TablesOf(j);
    Input& in = j.in.src;
    // Squeezed data are known to carry bytes past the original size (a repeated final run):
    // they are dropped, not reported as damage.
    j.overIsSound = true;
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

    constexpr unsigned kMask = (1u << kLookupBits) - 1;
    uint8_t* st = t.stage.data();
    size_t pos = 0;
    uint64_t bb = 0;
    int nb = 0;
    const HuffEntry* const lookup = t.lookup;
    // Running out of data ends the stream, also inside a code: arc often cuts the end code short.
    for (;;) {
        Fill(in, bb, nb);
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
                Emit(j, st, pos);
                pos = 0;
                if (j.stop()) return;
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
