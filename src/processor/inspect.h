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

// Reads the archive open on fd (size bytes) into r (utcOffset as for MemberTime); r.archive is left
// as the caller set it.
void InspectArchive(arc::Decoder& decoder, long& utcOffset, int fd, uint64_t size, InspectHow how,
                    ArchiveReport& r, MemberFilter filter = nullptr, void* filterCtx = nullptr);

// How a file met in a directory is taken: by its content (a member header at its start, or
// an archive found behind a stub), or, named like an archive (.ARC, .ARK, .PAK, .SPK in any
// case), reported even when it is none.
bool NamedLikeArchive(const std::string& path);
bool LooksLikeArchive(int fd, uint64_t size);

// The member as a report entry, its status and message still to be set.
MemberReport DescribeMember(long& utcOffset, const arc::MemberHeader& h);

// The archive's kind as far as this member shows it (Acorn headers, PAK's methods).
void NoteKind(ArchiveReport& r, const arc::MemberHeader& h);

// What ended the walk, in the report: a member the file cuts short (listed when reportCut),
// damage, or no archive at all when no member came first.
void NoteWalkEnd(long& utcOffset, ArchiveReport& r, arc::WalkStatus ws, const arc::ArchiveWalk& w,
                 const arc::MemberHeader& h, uint64_t members, uint64_t size, bool reportCut);

}  // namespace zk::processor
