// The output block and the run-length layer shared by the member decoders.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "arc/stream.h"

namespace zk::arc {

namespace {

// Pieces of at least this size are written from where they are when the block is empty.
constexpr size_t kDirectPut = 32 * 1024;

}  // namespace

void Flush(Output& o) {
    if (o.len == 0) return;
    o.crc = Crc16(o.crc, o.buf, o.len);
    if (!o.failed && !o.write(o.ctx, o.buf, o.len)) o.failed = true;
    o.len = 0;
}

void Put(Output& o, const uint8_t* p, size_t n) {
    n = Room(o, n);
    if (o.len == 0 && n >= kDirectPut) {
        // Nothing is waiting in the block: a large piece goes to the CRC and the writer from
        // where it is, without being copied into the block first.
        o.crc = Crc16(o.crc, p, n);
        if (!o.failed && !o.write(o.ctx, p, n)) o.failed = true;
        return;
    }
    while (n) {
        size_t k = std::min(n, kOutBlock - o.len);
        std::memcpy(o.buf + o.len, p, k);
        o.len += k;
        p += k;
        n -= k;
        if (o.len == kOutBlock) Flush(o);
    }
}

void PutRun(Output& o, uint8_t c, size_t n) {
    n = Room(o, n);
    while (n) {
        size_t k = std::min(n, kOutBlock - o.len);
        std::memset(o.buf + o.len, c, k);
        o.len += k;
        n -= k;
        if (o.len == kOutBlock) Flush(o);
    }
}

namespace {

#if defined(__SSE2__)
// The common case, written straight into the output block while there is room for it: the
// data are copied 32 bytes at a time up to the next 0x90, and runs are stored 16 bytes at a
// time, so it stops a run's worth of bytes before the end of the room, and also at the last
// bytes of the data; the general loop takes over from there.
const uint8_t* RleFast(Rle& r, Output& o, const uint8_t* p, const uint8_t* end) {
    constexpr size_t kRunMax = 255;
    const uint64_t room64 = std::min<uint64_t>(kOutBlock - o.len, o.limit - o.total);
    const size_t room = static_cast<size_t>(room64);
    if (room < kRunMax + 32 || end - p < 32) return p;
    uint8_t* w = o.buf + o.len;
    uint8_t* const wEnd = w + room - (kRunMax + 32);  // a marker is taken only before this
    const uint8_t* lit = p;                           // where the current literal bytes began
    uint8_t last = r.last;
    const __m128i flag = _mm_set1_epi8(static_cast<char>(0x90));
    const uint8_t* const pLast = end - 32;  // the last place 32 bytes can be loaded from
    while (p <= pLast && w < wEnd) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16), v1);
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, flag))) |
                              static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, flag)))
                                  << 16;
        if (hits == 0) {
            p += 32;
            w += 32;
            continue;
        }
        const unsigned k = static_cast<unsigned>(__builtin_ctz(hits));
        p += k;
        w += k;
        if (p == end - 1) break;  // the count is not here yet
        if (p > lit) last = p[-1];
        const unsigned n = p[1];
        p += 2;
        lit = p;
        if (n == 0) [[unlikely]] {
            *w++ = 0x90;
        } else {
            // n - 1 more copies (none for a count of 1), in whole words of 16.
            const __m128i run =
                _mm_set1_epi64x(static_cast<long long>(last * 0x0101010101010101ull));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), run);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16), run);
            for (unsigned i = 32; i + 1 < n; i += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), run);
            w += n - 1;
        }
    }
    if (p > lit) last = p[-1];
    r.last = last;
    const size_t done = static_cast<size_t>(w - (o.buf + o.len));
    o.len += done;
    o.total += done;
    if (o.len == kOutBlock) Flush(o);
    return p;
}
#endif

}  // namespace

void RleDecode(Rle& r, Output& o, const uint8_t* p, size_t n) {
    const uint8_t* end = p + n;
    while (p < end && !o.over) {
#if defined(__SSE2__)
        if (!r.pending) {
            const uint8_t* q = RleFast(r, o, p, end);
            if (q != p) {
                p = q;
                continue;
            }
        }
#endif
        if (r.pending) {
            r.pending = false;
            uint8_t b = *p++;
            if (b == 0) {
                const uint8_t esc = 0x90;
                Put(o, &esc, 1);
            } else {
                PutRun(o, r.last, b - 1u);
            }
            continue;
        }
        const uint8_t* q =
            static_cast<const uint8_t*>(std::memchr(p, 0x90, static_cast<size_t>(end - p)));
        if (!q) q = end;
        if (q > p) {
            Put(o, p, static_cast<size_t>(q - p));
            r.last = q[-1];
        }
        if (q < end) r.pending = true;
        p = q + (q < end ? 1 : 0);
    }
}

}  // namespace zk::arc
