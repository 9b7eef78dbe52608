// Reading one archive into a report: every member listed, or tested by decoding it, without
// writing anything. --check runs it on many archives at once (one Inspector per worker
// thread), -t --json and -v --json on the archive of the command line.
#pragma once
#include <cstdint>
#include <string>

#include "arc/arc.h"
#include "processor/report.h"

namespace zk::processor {

// What one thread needs to read archives: the decoder's tables, made once.
struct Inspector {
    arc::Decoder decoder;
    long utcOffset = 0;  // of the local time zone, as last found for a member's time
};

enum class InspectHow { List, Test };

// Chooses the members to report; null reports them all.
using MemberFilter = bool (*)(void* ctx, const arc::MemberHeader& h);

// Reads the archive open on fd (size bytes) into r (utcOffset as for MemberTime); r.archive
// is left as the caller set it. The walk recovers from damage, proving headers with decoder;
// a file that does not start with a header is searched for one up to firstSearchLimit bytes
// in (none found: the report says "not arc").
void InspectArchive(arc::Decoder& decoder, long& utcOffset, int fd, uint64_t size, InspectHow how,
                    ArchiveReport& r, MemberFilter filter = nullptr, void* filterCtx = nullptr,
                    uint64_t firstSearchLimit = UINT64_MAX);

// A file met in a directory that is named like an archive (arc::NamedLikeArchive) is reported
// even when it is none; another is taken only when it holds an archive within the first
// kContentSearch bytes.
constexpr uint64_t kContentSearch = 256 * 1024;

// The member as a report entry, its status and message still to be set.
MemberReport DescribeMember(long& utcOffset, const arc::MemberHeader& h);

// What ended the walk before the archive did, as said after the archive's name (after the
// member's, for a member the file cuts short); "" when the walk reached the archive's end.
std::string WalkEndMessage(arc::WalkStatus ws, const arc::ArchiveWalk& w);

// What the walk found, in the report once it is over: the kind and where the archive starts,
// the stretches passed over, and what ended it: a member the file cuts short (listed when
// reportCut), damage, or no archive at all.
void NoteWalkEnd(long& utcOffset, ArchiveReport& r, arc::WalkStatus ws, const arc::ArchiveWalk& w,
                 const arc::MemberHeader& h, uint64_t size, bool reportCut);

}  // namespace zk::processor
