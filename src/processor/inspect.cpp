// One archive read into a report, members listed or tested, nothing written.
#include "processor/inspect.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/cp437.h"
#include "processor/dos_time.h"
#include "processor/member_path.h"

namespace zk::processor {

namespace {

bool WriteNowhere(void*, const uint8_t*, size_t) { return true; }

bool IsPakMethod(uint8_t method) { return method == 10 || method == 11; }

}  // namespace

MemberReport DescribeMember(long& utcOffset, const arc::MemberHeader& h) {
    MemberReport m;
    m.name = platform::Cp437ToUtf8Glyphs(h.name);
    m.path = platform::Cp437ToUtf8Glyphs(MemberPath(h));
    m.length = h.origSize;
    m.stored = h.storedSize;
    m.method = h.method;
    m.methodName = arc::IsDirectory(h) ? "Subdir" : arc::MethodName(h.method);
    m.crc = h.crc;
    struct timespec ts;
    struct tm t;
    if (MemberTime(h, utcOffset, ts) && localtime_r(&ts.tv_sec, &t)) {
        char date[64];
        std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        m.date = date;
    }
    return m;
}

void NoteKind(ArchiveReport& r, const arc::MemberHeader& h) {
    if (r.kind == kKindArc && h.spark) r.kind = kKindSpark;
    if (r.kind == kKindArc && IsPakMethod(h.method)) r.kind = kKindPak;
}

void NoteWalkEnd(long& utcOffset, ArchiveReport& r, arc::WalkStatus ws, const arc::ArchiveWalk& w,
                 const arc::MemberHeader& h, uint64_t members, uint64_t size, bool reportCut) {
    switch (ws) {
        case arc::WalkStatus::Truncated:
            r.ok = false;
            if (h.storedSize || !h.name.empty()) {
                if (!reportCut) break;
                MemberReport m = DescribeMember(utcOffset, h);
                m.status = "cut short";
                m.message = "the archive ends inside this member";
                r.members.push_back(std::move(m));
            } else {
                r.message = "the archive ends inside a member header";
            }
            break;
        case arc::WalkStatus::BadHeader:
            r.ok = false;
            if (members == 0) {
                r.kind = kKindNotArc;
                r.message = "not an ARC archive";
            } else {
                r.message =
                    "damaged: no member header at offset " + std::to_string(w.next) + "; stopped";
                r.damage.push_back({w.next, size > w.next ? size - w.next : 0});
            }
            break;
        case arc::WalkStatus::BadDirectory:
            r.ok = false;
            r.message = "damaged: " + w.problem + "; stopped";
            break;
        default: break;
    }
}

void InspectArchive(arc::Decoder& decoder, long& utcOffset, int fd, uint64_t size, InspectHow how,
                    ArchiveReport& r, MemberFilter filter, void* filterCtx) {
    arc::ArchiveWalk w;
    arc::WalkBegin(w, fd, size);
    arc::MemberHeader h;
    uint64_t members = 0;
    arc::WalkStatus ws;
    while ((ws = arc::WalkNext(w, h)) == arc::WalkStatus::Member) {
        if (members++ == 0) r.offset = h.headerOffset;
        NoteKind(r, h);
        if (filter && !filter(filterCtx, h)) continue;
        MemberReport m = DescribeMember(utcOffset, h);
        m.status = "ok";
        if (arc::IsInfoItem(h)) {
            m.status = "skipped";
            m.message = "information item (type " + std::to_string(h.method) + ")";
        } else if (arc::IsDirectory(h)) {
            // What it holds follows as members of their own.
        } else if (!arc::MethodKnown(h.method)) {
            m.status = "unknown method";
            m.message = "unknown method " + std::to_string(h.method);
            r.ok = false;
        } else if (how == InspectHow::Test) {
            const arc::DecodeReport d = arc::DecodeMember(decoder, w, h, WriteNowhere, nullptr);
            if (d.result != arc::DecodeResult::Ok) {
                m.status = "damaged";
                m.message = arc::DescribeResult(d);
                r.ok = false;
            }
        }
        r.members.push_back(std::move(m));
    }
    const bool cutChosen = ws != arc::WalkStatus::Truncated || !filter || filter(filterCtx, h);
    NoteWalkEnd(utcOffset, r, ws, w, h, members, size, cutChosen);
    if (ws == arc::WalkStatus::Truncated && members == 0 && r.offset == 0)
        r.offset = h.headerOffset;
    if (r.kind == kKindArc && w.plainEnd && !arc::ReadTrailer(fd, w.next + 2, size).empty())
        r.kind = kKindPak;
    if (r.kind == kKindArc && r.offset > 0) r.kind = kKindStub;
}

bool NamedLikeArchive(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "arc" || ext == "ark" || ext == "pak" || ext == "spk";
}

// A member header at the start of the file (or after the few bytes of a jump, as the walk
// allows) whose fields make sense: a method this program knows or an archive record, a name
// of printable bytes, and data that lie inside the file.
bool LooksLikeArchive(int fd, uint64_t size) {
    uint8_t buf[3 + arc::kMaxHeaderSize];
    ssize_t n;
    do {
        n = pread(fd, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    for (size_t at = 0; at <= 3 && at < static_cast<size_t>(n); ++at) {
        if (buf[at] != arc::kMarker) continue;
        arc::MemberHeader h;
        if (arc::ParseHeader(buf + at, static_cast<size_t>(n) - at, h) != arc::HeaderStatus::Member)
            continue;
        const bool record = arc::MethodKnown(h.method) || arc::IsInfoItem(h) || h.method == 30;
        bool printable = !h.name.empty();
        for (const char c : h.name) printable = printable && static_cast<unsigned char>(c) >= 0x20;
        if (record && printable && at + h.headerSize + uint64_t{h.storedSize} <= size) return true;
    }
    return false;
}

}  // namespace zk::processor
