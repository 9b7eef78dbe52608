// Finding the archive the command line names, and choosing the members it asks for.
#pragma once

#include "arc/arc.h"
#include "processor/processor_state.h"

namespace zk::processor {

// Sets s.archivePath to the archive as given, else with ".ARC" added when its last component
// has no extension; false when neither is a regular file.
bool FindArchive(ProcessorState& s);

// True when the member is asked for: by its name, by its path in the archive, or by the path
// of a directory that holds it (which chooses all it holds). Marks the patterns it matches.
bool Selected(ProcessorState& s, const arc::MemberHeader& h);

// Says "no such member" for every pattern that matched nothing.
void ReportUnusedPatterns(ProcessorState& s);

}  // namespace zk::processor
