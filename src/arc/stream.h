// The reading and writing side shared by every member decoder: the member's data are read in
// blocks (from the archive or from memory) into Input, and a bit reader takes them least
// significant bit first; decoded bytes go into Output, which keeps a large block, computes the
// CRC over it, hands it to the writer and stops accepting bytes at the header's original size
// (noting that more were offered); the run-length layer expands its input into Output.
// Internal to the library.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "arc/arc.h"

namespace zk::arc {

constexpr size_t kInBlock = 256 * 1024;
constexpr size_t kOutBlock = 128 * 1024;  // stays in the cache between decoding and writing

// A decoder's byte buffer. It is not cleared when made, so its pages are touched only as
// they are written and a small member costs what it uses: every decoder writes a byte of
// it before reading that byte.
struct RawBuffer {
    explicit RawBuffer(size_t n) : bytes(new uint8_t[n]) {}
    uint8_t* data() { return bytes.get(); }
    std::unique_ptr<uint8_t[]> bytes;
};

struct Input {
    int fd = -1;
    uint64_t off = 0;
    uint64_t left = 0;  // bytes not yet fetched
    const uint8_t* mem = nullptr;
    uint8_t* buf = nullptr;
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    bool error = false;
};

// Fetches the next block of data; false when there is none.
inline bool Refill(Input& in) {
    if (in.left == 0) return false;
    if (in.mem) {
        in.p = in.mem;
        in.end = in.mem + in.left;
        in.left = 0;
        return true;
    }
    size_t want = static_cast<size_t>(std::min<uint64_t>(kInBlock, in.left));
    ssize_t k;
    do {
        k = pread(in.fd, in.buf, want, static_cast<off_t>(in.off));
    } while (k < 0 && errno == EINTR);
    if (k <= 0) {
        in.error = true;
        in.left = 0;
        return false;
    }
    in.p = in.buf;
    in.end = in.buf + k;
    in.left -= static_cast<uint64_t>(k);
    in.off += static_cast<uint64_t>(k);
    return true;
}

inline int NextByte(Input& in) {
    if (in.p == in.end && !Refill(in)) return -1;
    return *in.p++;
}

// Tops the bit buffer up to at least 56 bits, or to what is left of the data. Bits are taken
// least significant first.
inline void Fill(Input& in, uint64_t& bb, int& nb) {
    if (in.end - in.p >= 8) {
        uint64_t v;
        std::memcpy(&v, in.p, 8);
        bb |= v << nb;
        in.p += (63 - nb) >> 3;
        nb |= 56;
        return;
    }
    while (nb < 56) {
        if (in.p == in.end && !Refill(in)) return;
        bb |= static_cast<uint64_t>(*in.p++) << nb;
        nb += 8;
    }
}

struct Output {
    uint8_t* buf = nullptr;
    size_t len = 0;
    uint64_t total = 0;  // bytes accepted
    uint64_t limit = 0;
    bool over = false;    // more than limit bytes were offered
    bool failed = false;  // the writer refused a block
    uint16_t crc = 0;
    WriteFn write = nullptr;
    void* ctx = nullptr;
};

// Hands the bytes in the block to the writer, after the CRC has taken them. Flush, Put,
// PutRun and RleDecode stay out of line, so the decoding loops that call them keep their
// registers.
void Flush(Output& o);
void Put(Output& o, const uint8_t* p, size_t n);
void PutRun(Output& o, uint8_t c, size_t n);

// Accepts up to n more bytes (no more than the limit allows) and returns how many.
inline size_t Room(Output& o, size_t n) {
    uint64_t room = o.limit - o.total;
    if (n > room) {
        n = static_cast<size_t>(room);
        o.over = true;
    }
    o.total += n;
    return n;
}

// Run-length layer: 0x90 n repeats the last literal to n copies in all, 0x90 0 is a literal
// 0x90 (which does not become the byte to repeat), a 0x90 at the very end is ignored.
struct Rle {
    uint8_t last = 0;
    bool pending = false;
};

void RleDecode(Rle& r, Output& o, const uint8_t* p, size_t n);

}  // namespace zk::arc
