// The archive processor program: extracts, prints, tests or lists the members of an ARC
// archive.
//
//   pkxarc [-p|-t|-v] [--] ARCHIVE [MEMBER ...] [DEST]
#pragma once

namespace zk::processor {

// Runs the program with its command-line arguments; returns the exit code (0 when every
// requested member was handled, 1 when anything failed, 2 for a usage error).
int ProcessorMain(int argc, char** argv);

}  // namespace zk::processor
