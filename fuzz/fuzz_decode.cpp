// Fuzz target for the member decoders: an input is a method, an original size and the
// member's data (decode_input.h). Checks that the output never passes the original size and
// that what the writer received is what the report says.
#include <cstdint>
#include <cstdlib>

#include "arc/arc.h"
#include "decode_input.h"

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
    zk::fuzz::DecodeInput in;
    if (!zk::fuzz::ReadDecodeInput(data, size, in)) return 0;
    static zk::arc::Decoder decoder;
    Seen seen;
    zk::arc::DecodeReport r =
        zk::arc::DecodeBuffer(decoder, in.method, in.data, in.n, in.origSize, 0, Count, &seen);
    if (r.written > in.origSize || seen.bytes != r.written || seen.crc != r.crc) std::abort();
    if (r.result == zk::arc::DecodeResult::Ok && r.written != in.origSize) std::abort();
    return 0;
}
