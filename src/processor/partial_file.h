// The member file being written under a temporary name, and the signals that end the run:
// such a signal removes the file before the program ends, so no half file is left.
#pragma once
#include <signal.h>

#include <string>

namespace zk::processor {

// Installs the clean-up on the signals that end the run (once, at the start).
void InstallPartialCleanup();

// The ending signals wait while a temporary file comes into being or goes away, so that no
// moment exists in which the file is there and its name not yet (or no longer) recorded.
void HoldEndingSignals(sigset_t& old);
void ReleaseEndingSignals(const sigset_t& old);

// Records the temporary file, name in the directory dirFd (with the ending signals held;
// dirFd stays open until ClearPartial), or forgets it.
void SetPartial(int dirFd, const std::string& name);
void ClearPartial();

}  // namespace zk::processor
