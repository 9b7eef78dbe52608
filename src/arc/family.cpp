// The choice between the family decoders and the report on what one of them did.
#include "arc/family.h"

namespace zk::arc {

bool IsFamilyMethod(uint8_t method) {
    return method == 10 || method == 11 || method == 127 || method == 0xFF;
}

DecodeReport DecodeFamily(FamilyTables& t, uint8_t method, int fd, uint64_t off, const uint8_t* mem,
                          uint64_t n, uint32_t origSize, uint16_t crc, WriteFn write, void* ctx) {
    DecodeReport rep;
    // Must come before the switch below, whose default branch would otherwise run the compress
    // decoder on a method outside the family.
    if (!IsFamilyMethod(method)) {
        rep.result = DecodeResult::Unsupported;
        return rep;
    }
    family::Job j;
    j.t = &t;
    j.in.src.fd = fd;
    j.in.src.off = off;
    j.in.src.mem = mem;
    j.in.src.left = n;
    j.in.src.buf = t.in.data();
    j.out.buf = t.out.data();
    j.out.limit = origSize;
    j.out.write = write;
    j.out.ctx = ctx;
    switch (method) {
        case 10: family::DecodeCrushed(j); break;
        case 11: family::DecodeDistilled(j); break;
        default: family::DecodeCompress(j); break;
    }
    // The last block is seldom full, and Flush does nothing when it is empty. Both out.crc and
    // out.failed can still change here, so they are read only afterwards.
    Flush(j.out);
    rep.written = j.out.total;
    rep.crc = j.out.crc;
    // The order of these tests matters, as the first match is the one reported. A failed read also
    // looks like an early end of the data, so it is tested before the causes it would bring about.
    if (j.in.src.error) {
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
        // Past this test the total equals origSize, so noEnd below means that only the end code is
        // missing.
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
