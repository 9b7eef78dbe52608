// Fuzz target for the header walk and the decoders together: the input is a whole archive.
// Checks that every member's data lie inside the file, that the walk always moves forward,
// that decoding never writes more than a member's original size, and that a member decodes
// the same from the walk's window as from the file. The recovering walk (the search past
// damage) goes over the same input too: its members and skips lie inside the file and in
// order, and it ends.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "arc/arc.h"

namespace {

bool Capped(void* ctx, const uint8_t*, size_t n) {
    *static_cast<uint64_t*>(ctx) += n;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zk::arc::Decoder decoder;
    static int fd = memfd_create("archive", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    zk::arc::ArchiveWalk w;
    zk::arc::WalkBegin(w, fd, size);
    zk::arc::MemberHeader h;
    uint64_t last = 0;
    bool first = true;
    while (zk::arc::WalkNext(w, h) == zk::arc::WalkStatus::Member) {
        if (h.dataOffset + h.storedSize > size) std::abort();
        if (!first && h.headerOffset <= last) std::abort();
        first = false;
        last = h.headerOffset;
        zk::arc::MemberHeader capped = h;
        capped.origSize = h.origSize % (1u << 22);
        uint64_t got = 0;
        zk::arc::DecodeReport r = zk::arc::DecodeMember(decoder, fd, capped, Capped, &got);
        if (got != r.written || got > capped.origSize) std::abort();
        // Decoded from the walk's window (where it holds the member), the same result.
        uint64_t again = 0;
        zk::arc::DecodeReport w2 = zk::arc::DecodeMember(decoder, w, capped, Capped, &again);
        if (w2.result != r.result || w2.written != r.written || w2.crc != r.crc ||
            w2.detail != r.detail)
            std::abort();
        (void)zk::arc::IsPlainFileName(h.name);
    }
    zk::arc::ArchiveWalk rw;
    zk::arc::WalkBegin(rw, fd, size, &decoder);
    uint64_t pos = 0;
    bool any = false;
    zk::arc::WalkStatus s;
    while ((s = zk::arc::WalkNext(rw, h)) == zk::arc::WalkStatus::Member ||
           s == zk::arc::WalkStatus::Skipped) {
        if (s == zk::arc::WalkStatus::Skipped) {
            const zk::arc::DamageSkip& k = rw.findings.skips.back();
            if (k.offset + k.bytes > size || rw.next != k.offset + k.bytes) std::abort();
            continue;
        }
        if (h.dataOffset + h.storedSize > size) std::abort();
        if (any && h.headerOffset <= pos) std::abort();
        any = true;
        pos = h.headerOffset;
    }
    return 0;
}
