// The member header walk: one header at a time, data skipped by offset.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "arc/arc.h"

namespace zk::arc {

namespace {

constexpr uint8_t kMarker = 0x1A;
constexpr uint64_t kMaxLeadingBytes = 3;

// Reads up to n bytes at off; returns the count read (short only at end of file).
size_t ReadAt(int fd, uint64_t off, uint8_t* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t k = pread(fd, buf + got, n - got, static_cast<off_t>(off + got));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += static_cast<size_t>(k);
    }
    return got;
}

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

WalkStatus Stop(ArchiveWalk& w, WalkStatus s) {
    w.done = true;
    return s;
}

}  // namespace

void WalkBegin(ArchiveWalk& w, int fd, uint64_t fileSize) {
    w = ArchiveWalk{};
    w.fd = fd;
    w.fileSize = fileSize;
}

WalkStatus WalkNext(ArchiveWalk& w, MemberHeader& h) {
    if (w.done) return WalkStatus::End;
    uint8_t b[kHeaderSize];
    if (!w.started) {
        w.started = true;
        // A self-unpacking archive may start with a short jump before the first marker.
        uint8_t lead[kMaxLeadingBytes + 1];
        size_t n = ReadAt(w.fd, 0, lead, sizeof lead);
        if (n == 0) return Stop(w, WalkStatus::End);
        size_t k = 0;
        while (k < n && lead[k] != kMarker) ++k;
        if (k == n) return Stop(w, WalkStatus::BadHeader);
        w.next = k;
    }
    h = MemberHeader{};
    h.headerOffset = w.next;
    size_t got = ReadAt(w.fd, w.next, b, 2);
    if (got == 0) return Stop(w, WalkStatus::End);  // no end marker: the file just ends
    if (b[0] != kMarker) return Stop(w, WalkStatus::BadHeader);
    if (got < 2) return Stop(w, WalkStatus::End);  // a lone marker byte at the very end
    h.method = b[1];
    if (h.method == 0) return Stop(w, WalkStatus::End);
    if (h.method & 0x80) return Stop(w, WalkStatus::Spark);
    const size_t size = h.method == 1 ? kOldHeaderSize : kHeaderSize;
    got = ReadAt(w.fd, w.next, b, size);
    if (got < size) return Stop(w, WalkStatus::Truncated);
    size_t len = 0;
    while (len < 12 && b[2 + len] != 0) ++len;
    h.name.assign(reinterpret_cast<const char*>(b + 2), len);
    h.storedSize = U32(b + 15);
    h.date = U16(b + 19);
    h.time = U16(b + 21);
    h.crc = U16(b + 23);
    h.origSize = h.method == 1 ? h.storedSize : U32(b + 25);
    h.dataOffset = w.next + size;
    if (h.dataOffset + h.storedSize > w.fileSize) return Stop(w, WalkStatus::Truncated);
    w.next = h.dataOffset + h.storedSize;
    return WalkStatus::Member;
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

std::string MethodName(uint8_t method) {
    switch (method) {
        case 1:
        case 2: return "Stored";
        case 3: return "Packed";
        case 4: return "Squeezed";
        case 5:
        case 6:
        case 7:
        case 8: return "Crunched";
        case 9: return "Squashed";
        default: return "Method " + std::to_string(method);
    }
}

}  // namespace zk::arc
