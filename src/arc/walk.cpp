// The member header parser and the walk: one header at a time, data skipped by offset,
// directories entered in line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "arc/arc.h"
#include "arc/method.h"
#include "arc/recover.h"

namespace zk::arc {

// Reads up to n bytes at off; returns the count read (short only at end of file).
size_t ReadAt(int fd, uint64_t off, uint8_t* buf, size_t n) {
    // pread may return fewer bytes than asked for, so the loop goes on from what it has, and a
    // call interrupted by a signal is repeated.
    size_t got = 0;
    while (got < n) {
        ssize_t k = pread(fd, buf + got, n - got, static_cast<off_t>(off + got));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += static_cast<size_t>(k);
    }
    return got;
}

namespace {

// WalkNext reads one byte more than this, so the first marker may stand at offsets 0 to 3.
constexpr uint64_t kMaxLeadingBytes = 3;

// Little-endian, built byte by byte so that neither alignment nor the host's byte order matters:
// 34 12 00 00 gives 0x1234. The casts come before the shifts because a byte of 0x80 or more
// shifted by 24 would not fit an int.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Up to n bytes (no more than kWalkWindow) at off, taken from the window, which is read
// again from off when it does not hold them; the count, short only at end of file.
size_t WindowRead(ArchiveWalk& w, uint64_t off, uint8_t* buf, size_t n) {
    const uint64_t end = w.windowAt + w.windowLen;
    const bool held = off >= w.windowAt && (off + n <= end || (w.windowEof && off <= end));
    if (!held) {
        // Not cleared: only the bytes read into it are ever taken from it.
        if (!w.window) w.window.reset(new uint8_t[kWalkWindow]);
        w.windowAt = off;
        w.windowLen = ReadAt(w.fd, off, w.window.get(), kWalkWindow);
        w.windowEof = w.windowLen < kWalkWindow;
    }
    const size_t have = static_cast<size_t>(std::min<uint64_t>(n, w.windowAt + w.windowLen - off));
    std::memcpy(buf, w.window.get() + (off - w.windowAt), have);
    return have;
}

// Once done is set, later calls of WalkNext return End, so the status given here is reported once.
WalkStatus Stop(ArchiveWalk& w, WalkStatus s) {
    w.done = true;
    return s;
}

// Leaves the innermost directory at its closing marker (2 bytes at w.next), which must end
// where the directory's stored size says.
bool CloseDirectory(ArchiveWalk& w) {
    const OpenDirectory d = w.dirs.back();
    // The stored size of a directory includes its closing marker: with an end of 500, the marker
    // has to start at 498.
    if (w.next + 2 != d.end) {
        w.problem = "directory " + d.name + " ends at " + std::to_string(w.next + 2) +
                    ", its size says " + std::to_string(d.end);
        return false;
    }
    w.dirs.pop_back();
    w.next += 2;
    return true;
}

// Goes on at the candidate header at c after damage, reporting the bytes passed over from
// offset on. Directories that end before c are left: the candidate is not inside them.
WalkStatus SkipTo(ArchiveWalk& w, uint64_t offset, uint64_t c) {
    while (!w.dirs.empty() && w.dirs.back().end <= c) w.dirs.pop_back();
    w.findings.skips.push_back(DamageSkip{offset, c - offset});
    w.next = c;
    w.haveLast = false;
    return WalkStatus::Skipped;
}

// Searches for the header that should be at w.next (see FindHeader for want and fallback).
// The previous member's stored size may be what is damaged, so when it led here the search
// starts within its data; a header found there means the size was too large: no bytes are
// skipped, and the skip says so with 0. A skip then goes on.
bool SearchFromDamage(ArchiveWalk& w, ChainEnd want, bool fallback, WalkStatus& s) {
    const uint64_t at = w.next;
    const bool mayBeOversized = w.haveLast && w.last.dataOffset + w.last.storedSize == at;
    const uint64_t from = mayBeOversized ? w.last.dataOffset : at + 1;
    uint64_t c;
    if (!FindHeader(w, from, w.fileSize, want, fallback, c, mayBeOversized ? &w.last : nullptr))
        return false;
    s = SkipTo(w, c >= at ? at : c, c);
    return true;
}

WalkStatus Damaged(ArchiveWalk& w) {
    WalkStatus s;
    return SearchFromDamage(w, ChainEnd::Bad, true, s) ? s : Stop(w, WalkStatus::BadHeader);
}

// The first header of a recovering walk, for a file that does not start with one (beyond
// the three bytes of a jump). A header that lost only its marker byte is damage at offset 0;
// anything else is a program in front of the archive.
WalkStatus FindFirst(ArchiveWalk& w) {
    uint8_t b[kMaxHeaderSize];
    const size_t got = ReadAt(w.fd, 0, b, sizeof b);
    MemberHeader h;
    const bool lostMarker = got > 0 && (b[0] = kMarker, PlausibleHeader(b, got, 0, w.fileSize, h));
    uint64_t c;
    if (!FindHeader(w, lostMarker ? 1 : 0, lostMarker ? w.fileSize : w.firstSearchLimit,
                    ChainEnd::Bad, true, c))
        return Stop(w, WalkStatus::BadHeader);
    w.findings.found = true;
    w.findings.start = c;
    if (lostMarker) return SkipTo(w, 0, c);
    w.findings.stub = true;
    w.next = c;
    return WalkStatus::Member;  // go on to read it
}

// At the start of the file: where the first header is. Up to 3 bytes may come before it.
WalkStatus Start(ArchiveWalk& w) {
    w.started = true;
    uint8_t lead[kMaxLeadingBytes + 1];
    const size_t n = WindowRead(w, 0, lead, sizeof lead);
    if (n == 0) return Stop(w, WalkStatus::End);
    size_t k = 0;
    while (k < n && lead[k] != kMarker) ++k;
    bool take = k < n;
    if (take && k > 0 && w.prover) {
        // Behind a program the jump rule is taken only for a member that fits in the file.
        uint8_t b[kMaxHeaderSize];
        MemberHeader h;
        take = ParseHeader(b, WindowRead(w, k, b, sizeof b), h) == HeaderStatus::Member &&
               k + h.headerSize + h.storedSize <= w.fileSize;
    }
    if (take) {
        w.next = k;
        w.findings.found = true;
        w.findings.start = k;
        return WalkStatus::Member;
    }
    if (!w.prover) return Stop(w, WalkStatus::BadHeader);
    return FindFirst(w);
}

}  // namespace

void WalkBegin(ArchiveWalk& w, int fd, uint64_t fileSize, Decoder* prover) {
    w = ArchiveWalk{};
    w.fd = fd;
    w.fileSize = fileSize;
    w.prover = prover;
    if (prover) w.memo = std::make_shared<SearchMemo>();
}

WalkStatus WalkNext(ArchiveWalk& w, MemberHeader& h) {
    if (w.done) return WalkStatus::End;
    if (!w.started) {
        const WalkStatus s = Start(w);
        if (s != WalkStatus::Member) return s;
    }
    const bool recovering = w.prover != nullptr;
    for (;;) {
        h = MemberHeader{};
        uint8_t b[kMaxHeaderSize];
        const size_t got = WindowRead(w, w.next, b, sizeof b);
        const HeaderStatus status = ParseHeader(b, got, h);
        h.headerOffset = w.next;
        switch (status) {
            case HeaderStatus::Member: break;
            case HeaderStatus::End:
                if (got >= 2 && !w.dirs.empty() && w.dirs.back().spark) {
                    // The end of a nested Acorn archive closes its directory.
                    if (!CloseDirectory(w)) return Stop(w, WalkStatus::BadDirectory);
                    continue;
                }
                if (!w.dirs.empty()) {
                    w.problem = got >= 2
                                    ? "directory " + w.dirs.back().name + " is not closed"
                                    : "the archive ends inside directory " + w.dirs.back().name;
                    return Stop(w, WalkStatus::BadDirectory);
                }
                if (recovering && got >= 2 && !w.findings.skips.empty()) {
                    // After damage the search may have landed in an archive stored as a
                    // member: its end marker is not the end when a header follows.
                    uint64_t c;
                    if (FindHeader(w, w.next + 2, w.fileSize, ChainEnd::Bad, true, c))
                        return SkipTo(w, w.next, c);
                }
                w.plainEnd = got >= 2 && b[1] == 0;
                if (w.plainEnd && recovering) {
                    uint8_t after = 0;
                    if (ReadAt(w.fd, w.next + 2, &after, 1) == 1 && after == 0xFE)
                        w.findings.pak = true;
                }
                return Stop(w, WalkStatus::End);  // also: the file just ends
            case HeaderStatus::DirClose:
                if (w.dirs.empty() || w.dirs.back().spark) {
                    if (recovering) return Damaged(w);
                    w.problem = "the end of a directory where none is open";
                    return Stop(w, WalkStatus::BadDirectory);
                }
                if (!CloseDirectory(w)) return Stop(w, WalkStatus::BadDirectory);
                continue;
            case HeaderStatus::NoMarker:
                if (recovering) return Damaged(w);
                return Stop(w, WalkStatus::BadHeader);
            case HeaderStatus::Short:
                if (recovering && ImpossibleMethod(h.method)) return Damaged(w);
                if (WalkStatus s; recovering && SearchFromDamage(w, ChainEnd::Whole, false, s))
                    return s;
                return Stop(w, WalkStatus::Truncated);
        }
        if (recovering && ImpossibleMethod(h.method)) return Damaged(w);
        h.dataOffset = w.next + h.headerSize;
        const uint64_t dataEnd = h.dataOffset + h.storedSize;
        if (dataEnd > w.fileSize) {
            // Cut short, unless a stored size is what is damaged (this one, or the previous
            // member's, which led here): a header further on whose chain runs to the
            // archive's end says so.
            if (WalkStatus s; recovering && SearchFromDamage(w, ChainEnd::Whole, false, s))
                return s;
            for (const OpenDirectory& d : w.dirs) h.dirs.push_back(d.name);
            w.findings.cutShort = true;
            return Stop(w, WalkStatus::Truncated);
        }
        if (!w.dirs.empty() && dataEnd > w.dirs.back().end) {
            w.problem =
                "member " + h.name + " runs past the end of directory " + w.dirs.back().name;
            return Stop(w, WalkStatus::BadDirectory);
        }
        for (const OpenDirectory& d : w.dirs) h.dirs.push_back(d.name);
        if (h.spark) w.findings.spark = true;
        if (const Method* m = FindMethod(h.method); m && m->pak) w.findings.pak = true;
        if (IsDirectory(h)) {
            if (w.dirs.size() == kMaxDepth) {
                w.problem = "directories nested more than " + std::to_string(kMaxDepth) + " deep";
                return Stop(w, WalkStatus::BadDirectory);
            }
            w.dirs.push_back(OpenDirectory{h.name, h.spark, dataEnd});
            w.next = h.dataOffset;  // its members follow in line
            w.haveLast = false;
        } else {
            w.next = dataEnd;
            w.last = h;
            w.haveLast = true;
        }
        return WalkStatus::Member;
    }
}

ArchiveKind KindOf(const WalkFindings& f) {
    if (!f.found) return ArchiveKind::NotArc;
    if (f.stub) return ArchiveKind::ArcBehindStub;
    if (f.spark) return ArchiveKind::Spark;
    if (f.pak) return ArchiveKind::Pak;
    return ArchiveKind::Arc;
}

const char* KindName(ArchiveKind k) {
    switch (k) {
        case ArchiveKind::Arc: return "arc";
        case ArchiveKind::ArcBehindStub: return "arc behind a stub";
        case ArchiveKind::Pak: return "pak";
        case ArchiveKind::Spark: return "spark";
        case ArchiveKind::NotArc: break;
    }
    return "not arc";
}

size_t HeaderSize(uint8_t method) {
    if (method == 0 || method == kSparkEnd || method == kDirClose) return 2;
    const size_t base = HeaderWithoutOrigSize(method) ? kOldHeaderSize : kHeaderSize;
    return method & kAcornBit ? base + kSparkExtra : base;
}

HeaderStatus ParseHeader(const uint8_t* p, size_t n, MemberHeader& h) {
    if (n == 0) return HeaderStatus::End;
    if (p[0] != kMarker) return HeaderStatus::NoMarker;
    if (n < 2) return HeaderStatus::End;  // a lone marker byte at the very end
    h.method = p[1];
    if (h.method == 0 || h.method == kSparkEnd) return HeaderStatus::End;
    if (h.method == kDirClose) return HeaderStatus::DirClose;
    const size_t size = HeaderSize(h.method);
    if (n < size) return HeaderStatus::Short;
    const bool old = HeaderWithoutOrigSize(h.method);
    h.spark = (h.method & kAcornBit) != 0;
    size_t len = 0;
    while (len < 12 && p[2 + len] != 0) ++len;
    h.name.assign(reinterpret_cast<const char*>(p + 2), len);
    if (h.spark) std::replace(h.name.begin(), h.name.end(), '/', '.');  // RISC OS writes '.' as '/'
    h.storedSize = U32(p + 15);
    h.date = U16(p + 19);
    h.time = U16(p + 21);
    h.crc = U16(p + 23);
    h.origSize = old ? h.storedSize : U32(p + 25);
    if (h.spark) {
        const uint8_t* x = p + (old ? kOldHeaderSize : kHeaderSize);
        h.load = U32(x);
        h.exec = U32(x + 4);
        h.attr = U32(x + 8);
    }
    h.headerSize = size;
    return HeaderStatus::Member;
}

bool IsDirectory(const MemberHeader& h) {
    if (h.method == kDirOpen) return true;
    return h.spark && h.method == (kAcornBit | kStoredMethod) &&
           (h.load & 0xFFFFFF00u) == 0xFFFDDC00u;
}

bool IsInfoItem(const MemberHeader& h) { return h.method >= 20 && h.method <= 22; }

bool RiscOsTime(const MemberHeader& h, int64_t& seconds, long& nanoseconds) {
    if (!h.spark || (h.load & 0xFFF00000u) != 0xFFF00000u) return false;
    // The time is a 40-bit count of centiseconds since 1900, its top byte in load and the rest in
    // exec. A count of 220898880050 gives 0 seconds and 500000000 nanoseconds; times before 1970
    // give negative seconds.
    const uint64_t cs = uint64_t{h.load & 0xFF} << 32 | h.exec;
    constexpr int64_t k1900To1970 = 2208988800;
    seconds = static_cast<int64_t>(cs / 100) - k1900To1970;
    nanoseconds = static_cast<long>(cs % 100) * 10000000L;
    return true;
}

// Each record is 0xFE, a type, a 2-byte file number and a 4-byte length, then the data. The first
// record that is cut short or does not fit the file ends the list, and those before it are kept.
std::vector<TrailerRecord> ReadTrailer(int fd, uint64_t off, uint64_t fileSize) {
    std::vector<TrailerRecord> out;
    for (;;) {
        uint8_t b[8];
        const size_t got = off < fileSize ? ReadAt(fd, off, b, sizeof b) : 0;
        if (got < 2 || b[0] != 0xFE || b[1] == 0) break;
        if (got < 8) break;
        TrailerRecord r;
        r.type = b[1];
        r.file = U16(b + 2);
        r.length = U32(b + 4);
        const uint64_t dataAt = off + 8;
        if (dataAt + r.length > fileSize) break;
        // Only the start of long data is kept, which also bounds the memory a length field can ask
        // for. r.length stays whole, because the step to the next record needs it: a record at
        // 1000 with length 20 leads to 1028.
        const uint32_t keep = r.length < kMaxTrailerData ? r.length : kMaxTrailerData;
        r.data.resize(keep);
        if (keep && ReadAt(fd, dataAt, reinterpret_cast<uint8_t*>(r.data.data()), keep) != keep)
            break;
        out.push_back(std::move(r));
        off = dataAt + out.back().length;
    }
    return out;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Taken as unsigned, so that bytes from 0x80 up are not negative and mistaken for control
    // characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '*' || c == '?') return false;
    }
    return true;
}

std::string TopLevelFileName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '/' || c == '\\') c = '_';
    return out;
}

bool NamedLikeArchive(std::string_view name) {
    if (name.size() < 4 || name[name.size() - 4] != '.') return false;
    std::string ext(name.substr(name.size() - 3));
    for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return ext == "ARC" || ext == "ARK" || ext == "PAK" || ext == "SPK";
}

}  // namespace zk::arc
