// The processor's command line and its usage text.
//
//   pkxarc [-p|-t|-v] [--json] [--] ARCHIVE [MEMBER ...] [DEST]
//   pkxarc -c | --tar | --zip [--] ARCHIVE [MEMBER ...]
//   pkxarc --check [--json] [-j N] [--] PATH ...
//   pkxarc --summary [--json] [FILE ...]
#pragma once

#include "processor/processor_state.h"

namespace zk::processor {

// Reads the arguments into s (program name, mode, archive, member patterns, destination).
// True when the run goes on; false when the program ends here with exitCode (0 after --help
// or --version, 2 for a usage error, said on standard error).
bool ReadCommandLine(ProcessorState& s, int argc, char** argv, int& exitCode);

}  // namespace zk::processor
