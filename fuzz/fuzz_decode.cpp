// Fuzz target for the member decoders: byte 0 picks the method (0 to 11, 127, or an Acorn
// form), bytes 1-4 give the original size, the rest is the member's data. Checks that the
// output never passes the original size and that what the writer received is what the
// report says.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "arc/arc.h"

namespace {

struct Seen {
    uint64_t bytes = 0;
    uint16_t crc = 0;
};

bool Count(void* ctx, const uint8_t* p, size_t n) {
    auto* s = static_cast<Seen*>(ctx);
    s->bytes += n;
    s->crc = zk::arc::Crc16(s->crc, p, n);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    static zk::arc::Decoder decoder;
    static const uint8_t kMethods[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 127, 0xFF, 0x88};
    const uint8_t method = kMethods[data[0] % sizeof kMethods];
    uint32_t orig;
    std::memcpy(&orig, data + 1, 4);
    orig %= 1u << 22;  // keep runs short; the cap logic is the same at any size
    Seen seen;
    zk::arc::DecodeReport r =
        zk::arc::DecodeBuffer(decoder, method, data + 5, size - 5, orig, 0, Count, &seen);
    if (r.written > orig || seen.bytes != r.written || seen.crc != r.crc) std::abort();
    if (r.result == zk::arc::DecodeResult::Ok && r.written != orig) std::abort();
    return 0;
}
