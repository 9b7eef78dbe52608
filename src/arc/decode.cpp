// Decoding one member: the CRC, the set-up around the method's decoder and the ladder that
// turns what happened into the report.
//
// Data flow for one member: the archive is read in blocks into Input; the method's decoder
// (its row in the method table) turns it into bytes in a stage buffer or passes it straight
// on; the run-length layer, for the methods that have it, expands them into Output; Output
// keeps a large block, computes the CRC over it and hands it to the writer. Output stops
// accepting bytes at the header's original size and notes that more were offered.
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arc/family.h"
#include "arc/method.h"

namespace zk::arc {

namespace {

// Eight-byte loads below read the bytes in little-endian order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// ---- CRC-16, eight bytes a step ----

struct CrcTables {
    uint16_t t[8][256];
};

// Made by the compiler, so that a process that decodes one small member does not build it.
constexpr CrcTables MakeCrcTables() {
    CrcTables r{};
    for (unsigned b = 0; b < 256; ++b) {
        uint16_t c = static_cast<uint16_t>(b);
        for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c & 1) ? (c >> 1) ^ 0xA001 : c >> 1);
        r.t[0][b] = c;
    }
    for (int k = 1; k < 8; ++k) {
        for (unsigned b = 0; b < 256; ++b) {
            uint16_t c = r.t[k - 1][b];
            r.t[k][b] = static_cast<uint16_t>((c >> 8) ^ r.t[0][c & 0xFF]);
        }
    }
    return r;
}
constexpr CrcTables kCrc = MakeCrcTables();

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

// The tables are not cleared: each decoder sets what it reads before reading it. (Clearing
// them cost a run of many small members a tenth of its time.)
Decoder::Decoder() : t(new DecoderTables) {}
Decoder::~Decoder() = default;

FamilyTables& FamilyTablesOf(Job& j) {
    // Not cleared: each decoder sets up what it reads of them.
    if (!j.dec->f) j.dec->f.reset(new FamilyTables);
    return *j.dec->f;
}

void Emit(Job& j, const uint8_t* p, size_t n) {
    if (j.useRle) {
        RleDecode(j.rle, j.out, p, n);
    } else {
        Put(j.out, p, n);
    }
}

namespace {

// The most bytes past the length that are counted to say how many were dropped.
constexpr uint32_t kPaddingCounted = 1u << 20;

// What a decoder's run comes to, first cause first.
DecodeReport Report(const Job& j, const Method& m, uint32_t origSize, uint16_t crc) {
    DecodeReport rep;
    rep.written = j.out.total;
    rep.crc = j.out.crc;
    if (j.in.error) {
        rep.result = DecodeResult::ReadError;
    } else if (!j.corrupt.empty()) {
        rep.result = DecodeResult::Corrupt;
        rep.detail = j.corrupt + m.corruptNote;
    } else if (j.out.failed) {
        rep.result = DecodeResult::WriteError;
    } else if (j.out.over && m.past != PastLength::Dropped) {
        rep.result = m.past == PastLength::Padding && j.out.crc == crc ? DecodeResult::Padded
                                                                       : DecodeResult::Long;
    } else if (j.out.total < origSize) {
        rep.result = DecodeResult::Short;
    } else if (j.noEnd) {
        rep.result = DecodeResult::Corrupt;
        rep.detail = "data end before the end code";
    } else if (j.out.crc != crc) {
        rep.result = DecodeResult::BadCrc;
    }
    return rep;
}

void RunJob(Job& j, Decoder& dec, const Input& in, const Method& m, uint64_t limit, WriteFn write,
            void* ctx) {
    j.dec = &dec;
    j.in = in;
    j.in.buf = dec.t->in.data();
    j.out.buf = dec.t->out.data();
    j.out.limit = limit;
    j.out.write = write;
    j.out.ctx = ctx;
    j.useRle = m.rle;
    m.decode(j);
    Flush(j.out);
}

// Decodes one member whose data come from `in` (a file's range or memory).
DecodeReport Decode(Decoder& dec, const Input& in, uint8_t method, uint32_t origSize, uint16_t crc,
                    WriteFn write, void* ctx) {
    const Method* m = FindMethod(method);
    if (!m) {
        DecodeReport rep;
        rep.result = DecodeResult::Unsupported;
        return rep;
    }
    DecodeReport rep;
    {
        Job j;
        RunJob(j, dec, in, *m, origSize, write, ctx);
        rep = Report(j, *m, origSize, crc);
    }
    if (rep.result == DecodeResult::Padded) {
        // Decoded once more, nothing written, to count the bytes past the length.
        Job count;
        RunJob(count, dec, in, *m, uint64_t{origSize} + kPaddingCounted, WriteNowhere, nullptr);
        rep.dropped = count.out.total - origSize;
        rep.droppedAll = !count.out.over;
    }
    return rep;
}

}  // namespace

DecodeReport DecodeMember(Decoder& d, int fd, const MemberHeader& h, WriteFn write, void* ctx) {
    Input in;
    in.fd = fd;
    in.off = h.dataOffset;
    in.left = h.storedSize;
    return Decode(d, in, h.method, h.origSize, h.crc, write, ctx);
}

DecodeReport DecodeMember(Decoder& d, const ArchiveWalk& w, const MemberHeader& h, WriteFn write,
                          void* ctx) {
    if (h.dataOffset >= w.windowAt && h.dataOffset + h.storedSize <= w.windowAt + w.windowLen)
        return DecodeBuffer(d, h.method, w.window.get() + (h.dataOffset - w.windowAt), h.storedSize,
                            h.origSize, h.crc, write, ctx);
    return DecodeMember(d, w.fd, h, write, ctx);
}

DecodeReport DecodeBuffer(Decoder& d, uint8_t method, const uint8_t* data, size_t n,
                          uint32_t origSize, uint16_t crc, WriteFn write, void* ctx) {
    static const uint8_t kEmpty = 0;
    Input in;
    in.mem = data ? data : &kEmpty;
    in.left = n;
    return Decode(d, in, method, origSize, crc, write, ctx);
}

bool DecodedWhole(const DecodeReport& r) {
    return r.result == DecodeResult::Ok || r.result == DecodeResult::Padded;
}

std::string DescribeResult(const DecodeReport& r) {
    switch (r.result) {
        case DecodeResult::Ok: return "ok";
        case DecodeResult::BadCrc: return "fails CRC check";
        case DecodeResult::Short: return "damaged: data end early";
        case DecodeResult::Long: return "damaged: longer than its header says";
        case DecodeResult::Padded:
            return (r.droppedAll ? "" : "more than ") + std::to_string(r.dropped) +
                   " bytes after the member's length dropped";
        case DecodeResult::Corrupt: return "damaged: " + r.detail;
        case DecodeResult::Unsupported: return "unknown method";
        case DecodeResult::ReadError: return "cannot read the archive";
        case DecodeResult::WriteError: return "write failed";
    }
    return "error";
}

bool WriteNowhere(void*, const uint8_t*, size_t) { return true; }

bool WriteToVector(void* ctx, const uint8_t* data, size_t n) {
    std::vector<uint8_t>& v = *static_cast<std::vector<uint8_t>*>(ctx);
    v.insert(v.end(), data, data + n);
    return true;
}

}  // namespace zk::arc
