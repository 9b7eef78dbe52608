// Tables and bit reading of the decoders of the later members of the ARC family: PAK's
// crushed and distilled methods and the LZW of Unix compress.
//
// They read and write through the decoders' shared Input and Output; crushed and distilled
// take their bits through a Bits of their own. Internal to the library.
#pragma once
#include <cstdint>
#include <vector>

#include "arc/method.h"

namespace zk::arc {

namespace family {

constexpr size_t kStage = 64 * 1024;

// Crushed: 8192 entries of (parent, byte) and their usage counters.
constexpr unsigned kCrushEntries = 8192;
constexpr unsigned kCrushEnd = 256;
constexpr unsigned kCrushFirst = 257;
constexpr unsigned kCrushRing = 500;

// Distilled: an 8 KB window, at most 628 tree slots, 315 symbols.
constexpr unsigned kWindow = 8192;
constexpr unsigned kMaxSlots = 628;
constexpr unsigned kSymbols = 315;
constexpr int kTreeLookupBits = 11;
constexpr int kMaxCodeDepth = 64;

// Compress: up to 16-bit codes; strings are copied from the last kCompressKeep bytes of output.
constexpr unsigned kCompressEntries = 1u << 16;
constexpr size_t kCompressKeep = 64 * 1024;
constexpr size_t kCompressBlock = 256 * 1024;  // output handed on at a time

// What the next kTreeLookupBits bits of distilled data begin with: a literal, another
// symbol, or a code longer than that, to be walked on from a pair.
enum TreeKind : uint8_t { kTreeLiteral, kTreeSymbol, kTreeLonger };
struct CompressEntry {
    uint32_t seen;  // where its string was last written
    uint16_t length;
    uint16_t prefix;
};

struct TreeEntry {
    uint16_t value;  // the literal or other symbol, or the pair to go on from
    uint8_t bits;    // bits the entry takes
    TreeKind kind;
};

}  // namespace family

struct FamilyTables {
    // Decoded bytes before the run-length layer (crushed) or the writer (compress); room for
    // one whole string past the block.
    // Compress keeps kCompressKeep bytes of output before the block, for copies.
    RawBuffer stage{family::kCompressKeep + family::kCompressBlock + family::kCompressEntries + 64};
    // Crushed.
    uint16_t cparent[family::kCrushEntries];
    uint8_t cbyte[family::kCrushEntries];
    uint8_t usage[family::kCrushEntries];
    uint8_t ring[family::kCrushRing];
    uint8_t cstack[family::kCrushEntries + 1 + 16];  // a string, last byte at kCrushEntries
    // Distilled: the window before the block being built, then the block.
    RawBuffer hist{family::kWindow + family::kStage + 64};
    uint16_t slots[family::kMaxSlots];
    family::TreeEntry tree[1 << family::kTreeLookupBits];
    uint8_t offsetLen[256];  // the fixed distance code, 8-bit look-up: length
    uint8_t offsetSym[256];  // and symbol
    // Compress.
    family::CompressEntry code[family::kCompressEntries];
    uint8_t suffix[family::kCompressEntries];
};

namespace family {

// A bit buffer over a member's data, least significant bit first. A decoder keeps it in a
// local of its own, apart from the job, so that it stays in registers across the decoding
// loop's out-of-line writes.
struct Bits {
    Input& src;
    uint64_t bb = 0;
    int nb = 0;
    explicit Bits(Input& in) : src(in) {}
    Bits(const Bits&) = delete;
    Bits& operator=(const Bits&) = delete;

    // Tops the buffer up to at least 56 bits, or to what is left.
    void Fill() { arc::Fill(src, bb, nb); }
    // Makes n bits (n <= 56) available; false when the data end first.
    bool Need(int n) {
        if (nb < n) Fill();
        return nb >= n;
    }
    unsigned Peek(int n) const { return static_cast<unsigned>(bb) & ((1u << n) - 1); }
    void Drop(int n) {
        bb >>= n;
        nb -= n;
    }
    unsigned Take(int n) {
        const unsigned v = Peek(n);
        Drop(n);
        return v;
    }
};

}  // namespace family

}  // namespace zk::arc
