// What one run of the processor knows and counts. ProcessorMain owns the one ProcessorState
// of a run and hands it to each step; nothing else of the run lives anywhere else (the name
// of the half-written file apart, which a signal handler must reach: see partial_file.h).
#pragma once
#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "arc/arc.h"
#include "platform/files.h"
#include "processor/convert.h"
#include "processor/report.h"

namespace zk::processor {

// Cat, Tar and Zip write the members to standard output (as bytes, converted); Check tests
// many archives at once and Summary adds up the JSON lines of such runs.
enum class Mode { Extract, Print, Test, List, Cat, Tar, Zip, Check, Summary };
enum class Overwrite { Ask, All, None };

// The index of a directory inside the destination, and which directory it lists.
struct DirIndex {
    dev_t dev = 0;
    ino_t ino = 0;
    platform::DirNames names;
};

// A member decoded into memory while the destination was still being listed.
struct Pending {
    arc::MemberHeader h;
    std::vector<uint8_t> data;
};

struct ProcessorState {
    std::string prog;  // the name the program was run under, for messages
    Mode mode = Mode::Extract;
    std::string archiveArg;
    std::string archivePath;
    std::string destArg = ".";  // the destination as named
    std::string destDir;
    std::vector<std::string> patterns;
    std::vector<bool> patternUsed;
    Overwrite overwrite = Overwrite::Ask;
    bool terminal = false;         // standard input is a terminal, so questions can be asked
    platform::DirNames destNames;  // the destination's entries, for names that differ in case
    // The same for the directories inside it, by their paths under it ("A", "A/B").
    std::unordered_map<std::string, DirIndex> dirIndexes;
    // For temporary file names; seeded when the first is made, so that a run that makes
    // none does not pay for it.
    std::optional<std::mt19937_64> tempNames;
    mode_t fileMode = 0644;    // 0666 less the umask
    bool unnamedFiles = true;  // new files are made without a name first (O_TMPFILE)
    int destFd = -1;           // the destination: every file is made relative to it
    int procFd = -1;           // /proc/self/fd, where an unnamed file is found to link it
    long utcOffset = 0;        // of the local time zone, as last found for a member's time
    int failures = 0;
    int files = 0;  // members listed, directories and information items not counted
    uint64_t totalLength = 0;
    uint64_t totalStored = 0;
    // A large destination is listed into destNames on a thread of its own while the first
    // members are decoded (see DeferMember); destNames is not touched here while it runs.
    pthread_t lister{};
    bool listerRuns = false;
    bool listerTried = false;
    std::atomic<bool> listed{false};  // set by the lister when destNames is complete
    std::vector<Pending> pending;     // in archive order
    size_t pendingBytes = 0;
    arc::Decoder decoder;
    // --json: the report of the run, one JSON line at its end (extraction fills it in as it
    // goes; -t and -v read the archive into it).
    bool json = false;
    ArchiveReport report;
    // --check, --summary: the paths to read and the worker threads (0: the processors there).
    std::vector<std::string> paths;
    unsigned jobs = 0;
    // -c, --tar, --zip and --json write here (standard output as it was at the start); the
    // program's messages then go to standard error, also those of the other steps.
    int outFd = 1;
    bool outBroken = false;  // writing to outFd failed: the run ends
    ConvertWriter convert;
    std::vector<std::string> convertNames;  // the entries written, folded to lower case, sorted
};

}  // namespace zk::processor
