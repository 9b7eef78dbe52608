// pkxarc --check: tests many archives in one run. Each path is an archive or a directory
// walked recursively (symbolic links inside it are not followed); worker threads test the
// archives while the lines come out in path order, one per archive, then the summary. Only
// the archives in flight are held, so memory stays the same over any number of them.
//
// pkxarc --summary: the one summary of the JSON lines of many --check --json runs.
#pragma once
#include <string>
#include <vector>

namespace zk::processor {

struct CheckOptions {
    std::string prog;  // for messages
    bool json = false;
    unsigned jobs = 0;  // worker threads; 0: the processors available
    std::vector<std::string> paths;
};

// Returns the exit status: 0 when every archive is ok, 1 otherwise.
int RunCheck(const CheckOptions& o);

// Reads the files (standard input when there are none, or for "-") and prints the summary,
// as text or as a JSON line. Returns 0, or 1 when a file or a line could not be read.
int RunSummary(const std::string& prog, bool json, const std::vector<std::string>& files);

// The processors this process may run on.
unsigned ProcessorsAvailable();

}  // namespace zk::processor
