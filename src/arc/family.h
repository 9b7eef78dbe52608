// Decoders for the later members of the ARC family: PAK's crushed (10) and distilled (11)
// methods and the Unix-compress LZW of type 127 (0xFF in an Acorn header).
//
// These share a small reader and writer of their own: the member's data are read in blocks
// (from the archive or from memory), bits are taken least significant first, and the decoded
// bytes pass through one sink that keeps the CRC, stops at the header's original size and
// hands full blocks to the writer. Internal to the library.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arc/arc.h"

namespace zk::arc {

namespace family {

constexpr size_t kInBlock = 256 * 1024;
constexpr size_t kOutBlock = 128 * 1024;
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

// Compress: up to 16-bit codes.
constexpr unsigned kCompressEntries = 1u << 16;

struct TreeEntry {
    uint16_t value;  // symbol for a leaf, else the pair to go on from
    uint8_t bits;    // bits the entry takes
    uint8_t leaf;
};

}  // namespace family

struct FamilyTables {
    std::vector<uint8_t> in = std::vector<uint8_t>(family::kInBlock);
    std::vector<uint8_t> out = std::vector<uint8_t>(family::kOutBlock);
    // Decoded bytes before the run-length layer (crushed) or the writer (compress); room for
    // one whole string past the block.
    std::vector<uint8_t> stage = std::vector<uint8_t>(family::kStage + family::kCompressEntries + 64);
    // Crushed.
    uint16_t cparent[family::kCrushEntries];
    uint8_t cbyte[family::kCrushEntries];
    uint8_t usage[family::kCrushEntries];
    uint8_t ring[family::kCrushRing];
    uint8_t cstack[family::kCrushEntries + 1 + 16];  // a string, last byte at kCrushEntries
    // Distilled: the window before the block being built, then the block.
    std::vector<uint8_t> hist = std::vector<uint8_t>(family::kWindow + family::kStage + 64);
    uint16_t slots[family::kMaxSlots];
    family::TreeEntry tree[1 << family::kTreeLookupBits];
    uint8_t offsetLen[256];  // the fixed distance code, 8-bit look-up: length
    uint8_t offsetSym[256];  // and symbol
    // Compress.
    uint16_t prefix[family::kCompressEntries];
    uint8_t suffix[family::kCompressEntries];
    uint8_t first[family::kCompressEntries];
    uint32_t length[family::kCompressEntries];
};

// True for the method bytes these decoders take: 10, 11, 127 and 0xFF.
bool IsFamilyMethod(uint8_t method);

// Decodes one member of a family method. Data come from fd at off (n bytes), or from mem
// when it is not null.
DecodeReport DecodeFamily(FamilyTables& t, uint8_t method, int fd, uint64_t off, const uint8_t* mem, uint64_t n,
                          uint32_t origSize, uint16_t crc, WriteFn write, void* ctx);

namespace family {

struct In {
    int fd = -1;
    uint64_t off = 0;
    uint64_t left = 0;
    const uint8_t* mem = nullptr;
    uint8_t* buf = nullptr;
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    bool error = false;
    // Bit buffer, least significant bit first.
    uint64_t bb = 0;
    int nb = 0;
};

inline bool Refill(In& in) {
    if (in.left == 0) return false;
    if (in.mem) {
        in.p = in.mem;
        in.end = in.mem + in.left;
        in.left = 0;
        return true;
    }
    const size_t want = in.left < kInBlock ? static_cast<size_t>(in.left) : kInBlock;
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

// Tops the bit buffer up to at least 56 bits, or to what is left.
inline void Fill(In& in) {
    if (in.end - in.p >= 8) {
        uint64_t v;
        std::memcpy(&v, in.p, 8);
        in.bb |= v << in.nb;
        in.p += (63 - in.nb) >> 3;
        in.nb |= 56;
        return;
    }
    while (in.nb < 56) {
        if (in.p == in.end && !Refill(in)) return;
        in.bb |= static_cast<uint64_t>(*in.p++) << in.nb;
        in.nb += 8;
    }
}

// Makes n bits (n <= 56) available; false when the data end first.
inline bool Need(In& in, int n) {
    if (in.nb < n) Fill(in);
    return in.nb >= n;
}

inline unsigned Peek(const In& in, int n) { return static_cast<unsigned>(in.bb) & ((1u << n) - 1); }
inline void Drop(In& in, int n) {
    in.bb >>= n;
    in.nb -= n;
}
inline unsigned Take(In& in, int n) {
    const unsigned v = Peek(in, n);
    Drop(in, n);
    return v;
}

struct Out {
    uint8_t* buf = nullptr;
    size_t len = 0;
    uint64_t total = 0;
    uint64_t limit = 0;
    bool over = false;
    bool failed = false;
    uint16_t crc = 0;
    WriteFn write = nullptr;
    void* ctx = nullptr;
};

void Flush(Out& o);
void Put(Out& o, const uint8_t* p, size_t n);

// The run-length layer that follows crushed decoding.
struct Rle {
    uint8_t last = 0;
    bool pending = false;
};
void RleDecode(Rle& r, Out& o, const uint8_t* p, size_t n);

struct Job {
    FamilyTables* t = nullptr;
    In in;
    Out out;
    std::string corrupt;  // why the data cannot be decoded
    bool noEnd = false;   // the data ended before their end code
    bool stop() const { return out.over || out.failed; }
};

void DecodeCrushed(Job& j);
void DecodeDistilled(Job& j);
void DecodeCompress(Job& j);

}  // namespace family

}  // namespace zk::arc
