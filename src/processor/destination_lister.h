// A large destination is listed on a thread of its own while the first members that go
// straight into it are decoded into memory; they are written once the listing is there.
#pragma once

#include "arc/arc.h"
#include "processor/processor_state.h"

namespace zk::processor {

// Decodes the member into memory, to be written once the listing is there; false when the
// member is to be handled now.
bool DeferMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h);

// Waits for the lister, if it runs, and finishes the members that waited for it.
void Settle(ProcessorState& s, const arc::ArchiveWalk& w);

}  // namespace zk::processor
