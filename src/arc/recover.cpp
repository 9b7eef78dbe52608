// The recovery search: finding the next real header after damage, or the first one behind a
// program in front of the archive.
//
// A candidate is any 0x1A whose header is plausible (PlausibleHeader). It is proved when the
// bytes after its data are a header too (or an end marker, or the end of the file), else when
// its data decode to its length with a matching CRC. Of the proved candidates the search
// prefers the first whose chain of headers ends well, so that bytes which merely look like a
// member (the headers of a stored archive inside a member, say) do not win over the reading
// that carries through to the archive's end. The chain's ends are remembered per offset and
// decoding is rationed by the bytes passed over, so a search costs time linear in the bytes
// it looks at.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "arc/method.h"
#include "arc/recover.h"

namespace zk::arc {

namespace {

constexpr size_t kSearchBlock = 256 * 1024;

bool PlausibleName(const uint8_t* p) {
    size_t len = 0;
    while (len < 13 && p[len] != 0) {
        const uint8_t c = p[len];
        if (c <= 0x20 || c == 0x7F || c == 0xFF || c == '*' || c == '?') return false;
        ++len;
    }
    return len >= 1 && len <= 12;
}

bool PlausibleStamp(uint16_t date, uint16_t time) {
    if (date != 0) {
        const int month = (date >> 5) & 15, day = date & 31;
        if (month < 1 || month > 12 || day < 1) return false;
    }
    return (time >> 11) < 24 && ((time >> 5) & 63) < 60 && (time & 31) < 30;
}

// An end marker at off (2 bytes) that another end marker or a plausible header follows.
bool MoreAfterEnd(ArchiveWalk& w, uint64_t off) {
    uint8_t b[kMaxHeaderSize];
    const size_t got = ReadAt(w.fd, off + 2, b, sizeof b);
    if (got >= 2 && b[0] == kMarker && (b[1] == 0 || b[1] == kSparkEnd)) return true;
    MemberHeader h;
    return PlausibleHeader(b, got, off + 2, w.fileSize, h);
}

// How the chain from off ends; every offset it passes is remembered with the answer.
// Directories are passed over whole (their stored size covers what they hold), so the answer
// for an offset does not depend on how the chain came to it.
SearchMemo::Chain FollowChain(ArchiveWalk& w, uint64_t off) {
    SearchMemo& m = *w.memo;
    std::vector<uint64_t> passed;
    ChainEnd end = ChainEnd::Bad;
    for (;;) {
        const auto known = m.chains.find(off);
        if (known != m.chains.end()) {
            end = known->second.end;
            off = known->second.at;
            break;
        }
        passed.push_back(off);
        if (off >= w.fileSize) {
            end = ChainEnd::Whole;
            break;
        }
        uint8_t b[kMaxHeaderSize];
        const size_t got = ReadAt(w.fd, off, b, sizeof b);
        MemberHeader h;
        const HeaderStatus status = ParseHeader(b, got, h);
        if (status == HeaderStatus::End) {
            end = got >= 2 && MoreAfterEnd(w, off) ? ChainEnd::Nested : ChainEnd::Whole;
            break;
        }
        if (status == HeaderStatus::DirClose) {
            off += 2;
            continue;
        }
        if (status == HeaderStatus::NoMarker || ImpossibleMethod(h.method)) break;
        if (status == HeaderStatus::Short) {
            end = ChainEnd::CutShort;
            break;
        }
        const uint64_t dataAt = off + h.headerSize, dataEnd = dataAt + h.storedSize;
        if (dataEnd > w.fileSize) {
            end = ChainEnd::CutShort;
            break;
        }
        off = dataEnd;
    }
    const SearchMemo::Chain chain{end, off};
    for (uint64_t p : passed) m.chains.emplace(p, chain);
    return chain;
}

// The bytes after the candidate's data begin the archive's next record, or the file ends.
bool FollowedByHeader(ArchiveWalk& w, const MemberHeader& h) {
    const uint64_t next = h.dataOffset + h.storedSize;
    if (next == w.fileSize) return true;
    uint8_t b[kMaxHeaderSize];
    const size_t got = ReadAt(w.fd, next, b, sizeof b);
    MemberHeader after;
    switch (ParseHeader(b, got, after)) {
        case HeaderStatus::End: return got >= 2;
        case HeaderStatus::DirClose: return true;
        case HeaderStatus::NoMarker: return false;
        case HeaderStatus::Short: return !ImpossibleMethod(after.method);
        case HeaderStatus::Member: break;
    }
    if (PlausibleHeader(b, got, next, w.fileSize, after)) return true;
    // One the file cuts short counts too: plausible but for where its data end.
    return after.dataOffset + after.storedSize > w.fileSize &&
           PlausibleHeader(b, got, next, UINT64_MAX, after);
}

// What decoding a member to prove it is charged to the allowance: about a byte of work per
// byte of data and per byte of output.
uint64_t ProofCost(const MemberHeader& h) { return uint64_t{h.storedSize} + h.origSize / 8; }

bool Proved(ArchiveWalk& w, const MemberHeader& h, uint64_t& allowance) {
    if (FollowedByHeader(w, h)) return true;
    if (IsDirectory(h) || !MethodKnown(h.method)) return false;
    const uint64_t cost = ProofCost(h);
    if (cost > allowance) return false;
    if (DecodesWhole(w, h)) return true;
    allowance -= cost;
    return false;
}

}  // namespace

bool ImpossibleMethod(uint8_t method) {
    return (method & kAcornBit) && method != kSparkEnd && !MethodKnown(method);
}

bool PlausibleHeader(const uint8_t* p, size_t n, uint64_t at, uint64_t fileSize, MemberHeader& h) {
    if (n < 2 || p[0] != kMarker) return false;
    const uint8_t m = p[1];
    if (!MethodKnown(m) && m != kDirOpen && !(m >= 20 && m <= 22)) return false;
    if (n < HeaderSize(m) || !PlausibleName(p + 2)) return false;
    h = MemberHeader{};
    if (ParseHeader(p, n, h) != HeaderStatus::Member) return false;
    if (!PlausibleStamp(h.date, h.time)) return false;
    h.headerOffset = at;
    h.dataOffset = at + h.headerSize;
    if (h.dataOffset > fileSize || h.storedSize > fileSize - h.dataOffset) return false;
    if (IsDirectory(h)) return true;
    if (StoredAsItIs(m)) return h.origSize == h.storedSize;
    // No packer here makes data much longer than what they hold.
    return h.storedSize <= 2 * uint64_t{h.origSize} + 1024;
}

bool DecodesWhole(ArchiveWalk& w, const MemberHeader& h) {
    if (!w.prover) return false;
    return DecodedWhole(DecodeMember(*w.prover, w.fd, h, WriteNowhere, nullptr));
}

bool FindHeader(ArchiveWalk& w, uint64_t from, uint64_t limit, ChainEnd want, bool fallback,
                uint64_t& at, const MemberHeader* oversized) {
    SearchMemo& m = *w.memo;
    limit = std::min(limit, w.fileSize);
    const size_t r = static_cast<size_t>(want);
    // A search from here on cannot find what an earlier one from before here did not.
    bool choosy = want != ChainEnd::Nested && from < m.noneFrom[r];
    if (!choosy && !fallback && want != ChainEnd::Nested) return false;
    m.block.resize(kSearchBlock + kMaxHeaderSize);
    uint64_t& allowance = m.proofAllowance;
    bool haveFallback = false;
    uint64_t firstProved = 0;
    bool oversizedJudged = false, oversizedWhole = false;
    for (uint64_t pos = from; pos < limit; pos += kSearchBlock) {
        const size_t got = ReadAt(w.fd, pos, m.block.data(), m.block.size());
        const size_t scan = static_cast<size_t>(
            std::min<uint64_t>(std::min<uint64_t>(got, kSearchBlock), limit - pos));
        allowance += 4 * uint64_t{scan};
        const uint8_t* const base = m.block.data();
        const uint8_t* p = base;
        while (const void* hit = std::memchr(p, kMarker, static_cast<size_t>(base + scan - p))) {
            p = static_cast<const uint8_t*>(hit);
            const uint64_t c = pos + static_cast<uint64_t>(p - base);
            MemberHeader h;
            const bool plausible =
                PlausibleHeader(p, got - static_cast<size_t>(p - base), c, w.fileSize, h);
            ++p;
            if (!plausible) continue;
            const bool goodEnough =
                !choosy ||
                FollowChain(w, h.dataOffset + (IsDirectory(h) ? 0 : h.storedSize)).end >= want;
            if (!goodEnough && (haveFallback || !fallback)) continue;
            if (!Proved(w, h, allowance)) continue;
            if (oversized && c < oversized->dataOffset + oversized->storedSize) {
                // A member that does not decode whole as it stands is damaged anyway (and no
                // archive stored in it is kept whole): a header in its data is taken as it
                // is. One that does is taken apart only where it also decodes whole.
                if (!oversizedJudged) {
                    oversizedJudged = true;
                    oversizedWhole = DecodesWhole(w, *oversized);
                }
                MemberHeader shorter = *oversized;
                shorter.storedSize = static_cast<uint32_t>(c - oversized->dataOffset);
                if (HeaderWithoutOrigSize(shorter.method)) shorter.origSize = shorter.storedSize;
                const uint64_t cost = ProofCost(shorter);
                if (oversizedWhole && (cost > allowance || !DecodesWhole(w, shorter))) {
                    allowance -= std::min(cost, allowance);
                    continue;
                }
            }
            if (goodEnough) {
                at = c;
                return true;
            }
            haveFallback = true;
            firstProved = c;
        }
    }
    if (choosy && limit == w.fileSize) m.noneFrom[r] = std::min(m.noneFrom[r], from);
    if (haveFallback) at = firstProved;
    return haveFallback;
}

}  // namespace zk::arc
