// Shared pieces of the benchmarks: real inputs taken from the system, archives made with
// Debian's arc, whole processes timed, and medians with their spread.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// The text after `name` on the command line (`--runs 5`; the last one when it is given
// twice), or nullptr when the option is not given.
const char* OptionText(int argc, char** argv, const char* name);
// That text's number, at least `least`; `fallback` when the option is not given.
template <typename T>
T NumberOption(int argc, char** argv, const char* name, T fallback, long least = 0) {
    const char* text = OptionText(argc, argv, name);
    return text ? static_cast<T>(std::max(least, std::strtol(text, nullptr, 10))) : fallback;
}

bool HaveTool(const std::string& name);  // an executable of that name in PATH
// The program to measure: the environment variable's value when it is set (to measure
// another build, such as the one before a change), else the built-in path.
std::string Program(const char* env, const char* builtIn);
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
    bool ok = false;       // exit status 0
    double seconds = 0;    // wall time from fork to reaping
    double cpu = 0;        // the child's user and system time, seconds
    long minorFaults = 0;  // and its minor page faults
};
// Runs args in cwd; standard input from /dev/null, output discarded.
Ran Run(const fs::path& cwd, const std::vector<std::string>& args);

// Instructions the whole process executes, counted by callgrind; -1 without valgrind or
// when the run fails.
double Instructions(const fs::path& cwd, const std::vector<std::string>& args);
// The pieces of it, for a process run another way (on a pseudo-terminal): args under
// callgrind with its log written to `log`, and the count that log gives (-1 when none).
std::vector<std::string> UnderCallgrind(const fs::path& log, const std::vector<std::string>& args);
double CallgrindCount(const fs::path& log);

// The peak resident memory of args run in cwd, in KiB, as measured by the peak_rss program
// (bench/common/peak_rss.cpp) at peakRss; -1 when the run fails.
long PeakKiB(const std::string& peakRss, const fs::path& cwd, std::vector<std::string> args);

// A program that extracts one member: the command for the archive and the directory it
// writes into (its current directory), and the name it gives the member there.
struct Decoder {
    std::string name;
    std::function<std::vector<std::string>(const std::string& archive, const std::string& out)>
        args;
    bool lowerNames = false;  // writes the member's name in lower case
    bool peer = true;         // counts as a peer (not a reference such as cp)
};

struct Race {
    std::vector<Spread> ms;   // per decoder; failed where it did not produce the member
    std::vector<bool> right;  // produced exactly the member's bytes
    double bestPeer = -1;     // the fastest right peer's median (ms), decoders past the first
    double ratio = -1;        // bestPeer / the first decoder's median
};

// Runs the decoders in turn, a different one first each round, `runs` rounds, each into a
// fresh directory under dir; the first round checks each one's output against want.
Race RaceDecoders(const fs::path& dir, const fs::path& archive, const std::string& member,
                  const std::string& want, const std::vector<Decoder>& decoders, int runs);

// What the columns of the decoder tables mean; `irGoal` says which goal the Ir/B column has.
void PrintLegend(int runs, double ratioGoal, bool callgrind, const std::string& irGoal);
// One row: the label, the member's MiB, the first decoder's time and MB/s, each other
// decoder's time (up to `shown` of them), the ratio with its goal and Ir/B with its goal (no
// newline).
void PrintRow(const char* label, size_t bytes, const Race& race, size_t shown, double ratioGoal,
              double ir, double irGoal);

// Instructions a byte of pkxarc -t on archive (callgrind, whole process); -1 without it.
double InstructionsPerByte(const fs::path& dir, const std::string& pkxarc, const fs::path& archive,
                           size_t bytes);
// "  4.21x met" / "  3.10x NOT" beside a goal of at least `goal`.
std::string RatioAndGoal(double ratio, double goal);
// "11.7 (12 met)", or the figure alone with no goal (goal <= 0).
std::string InstrAndGoal(double ir, double goal);

bool WriteFile(const fs::path& p, const std::string& data);
std::string ReadFile(const fs::path& p);

}  // namespace zk::bench
