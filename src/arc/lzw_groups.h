// Codes of LZW methods that write them in groups of eight, least significant bit first: a
// group of W-bit codes fills exactly W bytes, and the width changes only between groups.
// Shared by the crunched family and compress. Internal to the library.
#pragma once
#include <cstdint>
#include <cstring>

#include "arc/stream.h"

namespace zk::arc {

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

// Code i of a group as the byte offset of its entry in a table of 2^S-byte entries, shifted
// and masked in one step.
template <int W, int S>
inline size_t EntryOffsetOf(uint64_t lo, uint64_t hi, unsigned i) {
    constexpr uint64_t kMask = ((uint64_t{1} << W) - 1) << S;
    const uint64_t v = i < 4 ? lo : hi;
    const int shift = static_cast<int>(i & 3) * W - S;
    return static_cast<size_t>(shift >= 0 ? (v >> shift) & kMask : (v << -shift) & kMask);
}

// A whole group of eight codes through `step`, as entry offsets (see EntryOffsetOf), unrolled;
// false as soon as one step says stop.
template <int W, int S, class Step>
[[gnu::always_inline]] inline bool StepEightAt(uint64_t lo, uint64_t hi, Step& step) {
    return step(EntryOffsetOf<W, S>(lo, hi, 0)) && step(EntryOffsetOf<W, S>(lo, hi, 1)) &&
           step(EntryOffsetOf<W, S>(lo, hi, 2)) && step(EntryOffsetOf<W, S>(lo, hi, 3)) &&
           step(EntryOffsetOf<W, S>(lo, hi, 4)) && step(EntryOffsetOf<W, S>(lo, hi, 5)) &&
           step(EntryOffsetOf<W, S>(lo, hi, 6)) && step(EntryOffsetOf<W, S>(lo, hi, 7));
}

// A whole group of eight codes through `step`, unrolled; false as soon as one step says stop.
template <int W, class Step>
[[gnu::always_inline]] inline bool StepEight(uint64_t lo, uint64_t hi, Step& step) {
    return step(CodeOf<W>(lo, hi, 0)) && step(CodeOf<W>(lo, hi, 1)) && step(CodeOf<W>(lo, hi, 2)) &&
           step(CodeOf<W>(lo, hi, 3)) && step(CodeOf<W>(lo, hi, 4)) && step(CodeOf<W>(lo, hi, 5)) &&
           step(CodeOf<W>(lo, hi, 6)) && step(CodeOf<W>(lo, hi, 7));
}

}  // namespace zk::arc
