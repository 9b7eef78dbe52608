// What a run found in an archive, for scripts: one JSON object per archive on a line of its
// own (JSON Lines), the short text line of --check, and the summary of many archives, which
// --summary also reads back from the JSON lines of any number of runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zk::processor {

// One member as it was listed, tested or extracted.
struct MemberReport {
    std::string name;        // the stored name as listed (UTF-8 glyphs)
    std::string path;        // with the directories that hold it, parts joined by '/'
    uint64_t length = 0;     // original size
    uint64_t stored = 0;     // stored size
    int method = 0;          // the method byte as stored
    std::string methodName;  // as the listing shows it
    std::string date;        // "YYYY-MM-DDTHH:MM:SS" local, as extraction sets it; "" for none
    uint16_t crc = 0;
    // "ok", "damaged", "cut short", "unknown method", "skipped"; after extraction "written",
    // "kept" (the answer at the overwrite question) or one of the failures.
    std::string status;
    std::string message;  // what went wrong or what was done instead; "" for none
};

// Whether the member's status is a failure: anything but "ok", "written" and "kept".
bool MemberFailed(const MemberReport& m);

// A stretch of the file passed over to reach the next member header.
struct DamageReport {
    uint64_t offset = 0;
    uint64_t bytes = 0;
};

// The kinds of archive a report names are those of arc::KindName ("arc", "arc behind a stub",
// "pak", "spark", "not arc"); these are the ones the reports treat apart.
inline constexpr const char* kKindArc = "arc";
inline constexpr const char* kKindStub = "arc behind a stub";
inline constexpr const char* kKindNotArc = "not arc";
// A file that could not be read at all: no kind of archive can be told.
inline constexpr const char* kKindUnreadable = "unreadable";

struct ArchiveReport {
    std::string archive;  // the path as given
    std::string kind = kKindArc;
    uint64_t offset = 0;  // where the archive starts in the file
    bool ok = true;       // every member whole and passed, nothing passed over
    std::vector<MemberReport> members;
    std::vector<DamageReport> damage;
    std::string message;  // what ended the reading early, or why the file is no archive
};

// The report as one line of JSON (no newline). Text that is not valid UTF-8 (a host path)
// has its bad bytes replaced, so the line always parses.
std::string ReportJsonLine(const ArchiveReport& r);

// The report as the short line --check prints for people.
std::string ReportTextLine(const ArchiveReport& r);

// The counts of many archives.
struct CheckSummary {
    uint64_t archives = 0;
    uint64_t ok = 0;
    uint64_t damaged = 0;  // ARC archives with a member that did not pass, or damage met
    uint64_t notArc = 0;
    uint64_t unreadable = 0;
    uint64_t members = 0;  // entries of the archives' member lists
};

void SummaryAdd(CheckSummary& s, const ArchiveReport& r);
void SummaryAdd(CheckSummary& s, const CheckSummary& more);

// {"summary": {...}} on one line.
std::string SummaryJsonLine(const CheckSummary& s);
// "2,000 archives: 1,987 ok, 11 damaged, 2 not ARC; 31,420 members" (with ", N unreadable"
// after the not-ARC count when there are any).
std::string SummaryText(const CheckSummary& s);

// Reads the JSON lines of --check --json runs (or of -t --json and -v --json runs) and sums
// them. A summary line stands for the archive lines of its run, which come before it; archive
// lines that no summary line follows (a run without one) are counted one by one.
struct SummaryReader {
    CheckSummary total;
    CheckSummary loose;  // archive lines since the last summary line
};

// Takes one line; false (with why) when it is no line of a run. Empty lines are passed over.
bool SummaryReadLine(SummaryReader& r, const std::string& line, std::string& why);
// The sum of everything read.
CheckSummary SummaryFinish(const SummaryReader& r);

}  // namespace zk::processor
