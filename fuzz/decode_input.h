// How an input of the decoders' fuzz corpus is read: byte 0 picks the method (0 to 11, 127, or
// an Acorn form), bytes 1-4 give the original size, the rest are the member's data. The fuzz
// target and the test that pins the decoders' output over the corpus both read it so.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zk::fuzz {

// Original sizes are taken modulo this, to keep runs short; the cap logic is the same at any
// size.
constexpr uint32_t kDecodeSizeCap = 1u << 22;

struct DecodeInput {
    uint8_t method = 0;
    uint32_t origSize = 0;
    const uint8_t* data = nullptr;
    size_t n = 0;
};

// False for an input too short to hold the method and the size.
inline bool ReadDecodeInput(const uint8_t* p, size_t size, DecodeInput& in) {
    static const uint8_t kMethods[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 127, 0xFF, 0x88};
    if (size < 5) return false;
    in.method = kMethods[p[0] % sizeof kMethods];
    std::memcpy(&in.origSize, p + 1, 4);
    in.origSize %= kDecodeSizeCap;
    in.data = p + 5;
    in.n = size - 5;
    return true;
}

}  // namespace zk::fuzz
