// The member header parser and the walk: one header at a time, data skipped by offset.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "arc/arc.h"

namespace zk::arc {

namespace {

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
    uint8_t b[kMaxHeaderSize];
    const size_t got = ReadAt(w.fd, w.next, b, sizeof b);
    const HeaderStatus status = ParseHeader(b, got, h);
    h.headerOffset = w.next;
    switch (status) {
        case HeaderStatus::Member: break;
        case HeaderStatus::End: return Stop(w, WalkStatus::End);  // also: the file just ends
        case HeaderStatus::NoMarker: return Stop(w, WalkStatus::BadHeader);
        case HeaderStatus::Short: return Stop(w, WalkStatus::Truncated);
        case HeaderStatus::Spark: return Stop(w, WalkStatus::Spark);
    }
    h.dataOffset = w.next + h.headerSize;
    if (h.dataOffset + h.storedSize > w.fileSize) return Stop(w, WalkStatus::Truncated);
    w.next = h.dataOffset + h.storedSize;
    return WalkStatus::Member;
}

size_t HeaderSize(uint8_t method) { return method == 1 ? kOldHeaderSize : kHeaderSize; }

HeaderStatus ParseHeader(const uint8_t* p, size_t n, MemberHeader& h) {
    if (n == 0) return HeaderStatus::End;
    if (p[0] != kMarker) return HeaderStatus::NoMarker;
    if (n < 2) return HeaderStatus::End;  // a lone marker byte at the very end
    h.method = p[1];
    if (h.method == 0) return HeaderStatus::End;
    if (h.method & 0x80) return HeaderStatus::Spark;
    const size_t size = HeaderSize(h.method);
    if (n < size) return HeaderStatus::Short;
    size_t len = 0;
    while (len < 12 && p[2 + len] != 0) ++len;
    h.name.assign(reinterpret_cast<const char*>(p + 2), len);
    h.storedSize = U32(p + 15);
    h.date = U16(p + 19);
    h.time = U16(p + 21);
    h.crc = U16(p + 23);
    h.origSize = h.method == 1 ? h.storedSize : U32(p + 25);
    h.headerSize = size;
    return HeaderStatus::Member;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '*' || c == '?') return false;
    }
    return true;
}

bool MethodKnown(uint8_t method) {
    if (method >= 0x81 && method <= 0x89) return true;
    return (method >= 1 && method <= 11) || method == 127 || method == 0xFF;
}

std::string MethodName(uint8_t method) {
    if (method >= 0x81 && method <= 0x89) method &= 0x7F;  // an Acorn header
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
        case 10: return "Crushed";
        case 11: return "Distilled";
        case 127:
        case 0xFF: return "Compress";
        default: return "Method " + std::to_string(method);
    }
}

}  // namespace zk::arc
