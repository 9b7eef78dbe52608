// The shared reader/writer of the family decoders and the choice between them.
#include <algorithm>

#include "arc/family.h"

namespace zk::arc {

namespace family {

void Flush(Out& o) {
    if (o.len == 0) return;
    o.crc = Crc16(o.crc, o.buf, o.len);
    if (!o.failed && !o.write(o.ctx, o.buf, o.len)) o.failed = true;
    o.len = 0;
}

void Put(Out& o, const uint8_t* p, size_t n) {
    const uint64_t room = o.limit - o.total;
    if (n > room) {
        n = static_cast<size_t>(room);
        o.over = true;
    }
    o.total += n;
    while (n) {
        const size_t k = std::min(n, kOutBlock - o.len);
        std::memcpy(o.buf + o.len, p, k);
        o.len += k;
        p += k;
        n -= k;
        if (o.len == kOutBlock) Flush(o);
    }
}

namespace {

void PutRun(Out& o, uint8_t c, size_t n) {
    const uint64_t room = o.limit - o.total;
    if (n > room) {
        n = static_cast<size_t>(room);
        o.over = true;
    }
    o.total += n;
    while (n) {
        const size_t k = std::min(n, kOutBlock - o.len);
        std::memset(o.buf + o.len, c, k);
        o.len += k;
        n -= k;
        if (o.len == kOutBlock) Flush(o);
    }
}

}  // namespace

// 0x90 n repeats the last literal to n copies in all; 0x90 0 is a literal 0x90 that does not
// become the byte to repeat; a 0x90 at the very end is dropped.
void RleDecode(Rle& r, Out& o, const uint8_t* p, size_t n) {
    const uint8_t* end = p + n;
    while (p < end && !o.over) {
        if (r.pending) {
            r.pending = false;
            const uint8_t b = *p++;
            if (b == 0) {
                const uint8_t esc = 0x90;
                Put(o, &esc, 1);
            } else {
                PutRun(o, r.last, b - 1u);
            }
            continue;
        }
        const uint8_t* q = static_cast<const uint8_t*>(std::memchr(p, 0x90, static_cast<size_t>(end - p)));
        if (!q) q = end;
        if (q > p) {
            Put(o, p, static_cast<size_t>(q - p));
            r.last = q[-1];
        }
        if (q < end) r.pending = true;
        p = q + (q < end ? 1 : 0);
    }
}

}  // namespace family

bool IsFamilyMethod(uint8_t method) { return method == 10 || method == 11 || method == 127 || method == 0xFF; }

DecodeReport DecodeFamily(FamilyTables& t, uint8_t method, int fd, uint64_t off, const uint8_t* mem, uint64_t n,
                          uint32_t origSize, uint16_t crc, WriteFn write, void* ctx) {
    DecodeReport rep;
    if (!IsFamilyMethod(method)) {
        rep.result = DecodeResult::Unsupported;
        return rep;
    }
    family::Job j;
    j.t = &t;
    j.in.fd = fd;
    j.in.off = off;
    j.in.mem = mem;
    j.in.left = n;
    j.in.buf = t.in.data();
    j.out.buf = t.out.data();
    j.out.limit = origSize;
    j.out.write = write;
    j.out.ctx = ctx;
    switch (method) {
        case 10: family::DecodeCrushed(j); break;
        case 11: family::DecodeDistilled(j); break;
        default: family::DecodeCompress(j); break;
    }
    family::Flush(j.out);
    rep.written = j.out.total;
    rep.crc = j.out.crc;
    if (j.in.error) {
        rep.result = DecodeResult::ReadError;
    } else if (!j.corrupt.empty()) {
        rep.result = DecodeResult::Corrupt;
        rep.detail = j.corrupt;
        // ARC 7 uses the same method number for another codec, which is not decoded here.
        if (method == 10) rep.detail += " (or ARC 7 \"trimmed\" data)";
    } else if (j.out.failed) {
        rep.result = DecodeResult::WriteError;
    } else if (j.out.over) {
        rep.result = DecodeResult::Long;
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

}  // namespace zk::arc
