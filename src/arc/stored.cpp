// Stored (methods 1 and 2) and packed (3, the same bytes through the run-length layer).
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "arc/method.h"

namespace zk::arc {

namespace {

// Stored data from a file are read straight into the output block.
void DecodeStoredFile(Job& j) {
    Input& in = j.in;
    Output& o = j.out;
    while (!j.stop() && in.left) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kOutBlock - o.len, in.left));
        ssize_t k;
        do {
            k = pread(in.fd, o.buf + o.len, want, static_cast<off_t>(in.off));
        } while (k < 0 && errno == EINTR);
        if (k <= 0) {
            in.error = true;
            return;
        }
        in.left -= static_cast<uint64_t>(k);
        in.off += static_cast<uint64_t>(k);
        o.len += Room(o, static_cast<size_t>(k));
        if (o.len == kOutBlock) Flush(o);
    }
}

}  // namespace

void DecodeStored(Job& j) {
    Input& in = j.in;
    if (!j.useRle && !in.mem) {
        DecodeStoredFile(j);
        return;
    }
    while (!j.stop() && Refill(in)) {
        Emit(j, in.p, static_cast<size_t>(in.end - in.p));
        in.p = in.end;
    }
}

}  // namespace zk::arc
