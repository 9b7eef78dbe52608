// The archive processor program: extracts, prints, tests or lists the members of an ARC
// archive, writes them to standard output (as bytes, a tar or a ZIP), reports on archives in
// JSON, and checks many archives in one run.
//
//   pkxarc [-p|-t|-v] [--json] [--] ARCHIVE [MEMBER ...] [DEST]
//   pkxarc -c | --tar | --zip [--] ARCHIVE [MEMBER ...]
//   pkxarc --check [--json] [-j N] [--] PATH ...
//   pkxarc --summary [--json] [FILE ...]
#pragma once

namespace zk::processor {

// Runs the program with its command-line arguments; returns the exit code (0 when every
// requested member was handled, 1 when anything failed, 2 for a usage error).
int ProcessorMain(int argc, char** argv);

}  // namespace zk::processor
