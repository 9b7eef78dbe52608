// Members written to standard output: their bytes one after another (-c), or the archive
// converted into a tar or a ZIP (--tar, --zip). A member is decoded and checked before any of
// it goes out, so a damaged one writes nothing: in memory up to kWholeInMemory bytes; beyond
// that -c streams it (its bytes may already be out when the CRC fails), and the converters
// hold it in a temporary file.
#pragma once
#include <cstddef>

#include "arc/arc.h"
#include "processor/processor_state.h"

namespace zk::processor {

constexpr size_t kWholeInMemory = 64u << 20;

// Moves standard output aside for the members (s.outFd) and points it at standard error, so
// that every message of the run goes there; starts the tar or ZIP. False, said, when the run
// cannot go on (a converted archive is not written to a terminal).
bool OpenMemberOutput(ProcessorState& s);

// Writes one member (a directory too, as an entry of a tar or ZIP).
void OutputMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h);

// Ends the tar or ZIP; false, said, when its end could not be written.
bool CloseMemberOutput(ProcessorState& s);

}  // namespace zk::processor
