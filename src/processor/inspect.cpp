// One archive read into a report, members listed or tested, nothing written.
#include "processor/inspect.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/cp437.h"
#include "processor/dos_time.h"
#include "processor/member_path.h"

namespace zk::processor {

// The offset is passed by reference so that MemberTime can start from the one found for the
// previous member and leave its own for the next.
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
    // A header without a valid date leaves m.date unset. For a DOS stamp of date 0x2A21 and time
    // 0x6000, the fields are year 21 + 1980, month 1, day 1 and hour 12, which gives
    // "2001-01-01T12:00:00".
    if (MemberTime(h, utcOffset, ts) && localtime_r(&ts.tv_sec, &t)) {
        char date[64];
        std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        m.date = date;
    }
    return m;
}

// NoteWalkEnd takes the empty string as the sign that nothing stopped the walk, so a new status
// that means damage needs a case of its own here.
std::string WalkEndMessage(arc::WalkStatus ws, const arc::ArchiveWalk& w) {
    switch (ws) {
        case arc::WalkStatus::Truncated:
            return w.findings.cutShort ? "the archive ends inside this member"
                                       : "the archive ends inside a member header";
        case arc::WalkStatus::BadHeader:
            if (!w.findings.found) return "not an ARC archive";
            return "damaged: no member header at offset " + std::to_string(w.next) + "; stopped";
        case arc::WalkStatus::BadDirectory: return "damaged: " + w.problem + "; stopped";
        default: return "";
    }
}

void NoteWalkEnd(long& utcOffset, ArchiveReport& r, arc::WalkStatus ws, const arc::ArchiveWalk& w,
                 const arc::MemberHeader& h, uint64_t size, bool reportCut) {
    r.kind = arc::KindName(arc::KindOf(w.findings));
    r.offset = w.findings.start;
    // A stretch passed over makes the whole report fail, even when the members on both sides of it
    // are sound.
    for (const arc::DamageSkip& skip : w.findings.skips)
        r.damage.push_back({skip.offset, skip.bytes});
    if (!r.damage.empty()) r.ok = false;
    const std::string end = WalkEndMessage(ws, w);
    // The message goes on the cut member's own entry, not on r.message. r.ok is lowered before
    // reportCut is looked at, so a run whose filter leaves that member out still fails.
    if (ws == arc::WalkStatus::Truncated && w.findings.cutShort) {
        r.ok = false;
        if (!reportCut) return;
        MemberReport m = DescribeMember(utcOffset, h);
        m.status = "cut short";
        m.message = end;
        r.members.push_back(std::move(m));
    } else if (!end.empty()) {
        // With size 1000 and w.next 900, a bad header after a found archive adds a damaged stretch
        // of 100 bytes at offset 900.
        r.ok = false;
        r.message = end;
        // Past a header that is none, the rest of the file is not read: it counts as passed
        // over.
        if (ws == arc::WalkStatus::BadHeader && w.findings.found && size > w.next)
            r.damage.push_back({w.next, size - w.next});
    } else if (!w.findings.found) {
        // The walk can also end without a message and without having met a header; such a file
        // must not pass as an empty but sound archive.
        r.ok = false;
        r.message = "not an ARC archive";
    }
}

void InspectArchive(arc::Decoder& decoder, long& utcOffset, int fd, uint64_t size, InspectHow how,
                    ArchiveReport& r, MemberFilter filter, void* filterCtx,
                    uint64_t firstSearchLimit) {
    arc::ArchiveWalk w;
    arc::WalkBegin(w, fd, size, &decoder);
    w.firstSearchLimit = firstSearchLimit;
    // Declared outside the loop because the header is needed once more after it, when the file
    // cuts its member short.
    arc::MemberHeader h;
    arc::WalkStatus ws;
    while ((ws = arc::WalkNext(w, h)) == arc::WalkStatus::Member ||
           ws == arc::WalkStatus::Skipped) {
        if (ws == arc::WalkStatus::Skipped) continue;  // the skips are in w.findings
        if (filter && !filter(filterCtx, h)) continue;
        MemberReport m = DescribeMember(utcOffset, h);
        m.status = "ok";
        // Information items and directories are settled before the method is looked at, so they
        // are neither decoded nor counted against r.ok. When only listing, a member of a known
        // method stays "ok" undecoded.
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
            const arc::DecodeReport d =
                arc::DecodeMember(decoder, w, h, arc::WriteNowhere, nullptr);
            // A padded result can still count as whole: the member then keeps its "ok" and r.ok,
            // and only gains a message.
            if (!arc::DecodedWhole(d)) {
                m.status = "damaged";
                m.message = arc::DescribeResult(d);
                r.ok = false;
            } else if (d.result == arc::DecodeResult::Padded) {
                m.message = arc::DescribeResult(d);
            }
        }
        r.members.push_back(std::move(m));
    }
    // The loop ends before its filter sees a cut member, so the filter is asked here. NoteWalkEnd
    // uses the answer only when a member, not a header, was cut short.
    const bool cutChosen = ws != arc::WalkStatus::Truncated || !filter || filter(filterCtx, h);
    NoteWalkEnd(utcOffset, r, ws, w, h, size, cutChosen);
}

}  // namespace zk::processor
