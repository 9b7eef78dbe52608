// Shared pieces of the benchmarks: real inputs taken from the system, archives made with
// Debian's arc, whole processes timed, and medians with their spread.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zk::bench {

namespace fs = std::filesystem;

struct Spread {
    double median = -1, min = -1, max = -1;
};
Spread SpreadOf(std::vector<double> v);  // -1 everywhere when any value is negative
// "12.3 (11.9-13.1)" with the given decimals; "failed" for a failed measurement.
std::string Show(const Spread& s, int decimals);

bool HaveTool(const std::string& name);  // an executable of that name in PATH
fs::path MakeScratchDir(const std::string& prefix);

// Text: the uncompressed files under /usr/share/doc; binaries: the files of /usr/bin; each
// concatenated in name order up to `bytes`.
std::string DocText(size_t bytes);
std::string Binaries(size_t bytes);
// The first n files under /usr/share/doc, in name order, of 200 bytes to 8 KiB.
std::vector<fs::path> SmallDocFiles(size_t n);
// Copies the files into staging as F00001.TXT, F00002.TXT, ... (made afresh) and archives
// them there with `arc a`. False when arc fails.
bool ArcOf(const fs::path& archive, const fs::path& staging, const std::vector<fs::path>& files);

struct Ran {
    bool ok = false;     // exit status 0
    double seconds = 0;  // wall time from fork to reaping
};
// Runs args in cwd; standard input from /dev/null, output discarded.
Ran Run(const fs::path& cwd, const std::vector<std::string>& args);

// Instructions the whole process executes, counted by callgrind; -1 without valgrind or
// when the run fails.
double Instructions(const fs::path& cwd, const std::vector<std::string>& args);

bool WriteFile(const fs::path& p, const std::string& data);
std::string ReadFile(const fs::path& p);

}  // namespace zk::bench
