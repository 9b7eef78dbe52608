// The archive processor: one pass over the archive's headers, each chosen member decoded to
// a file in the destination directory, to the printer, or only checked.
#include "processor/processor.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "arc/arc.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/io.h"
#include "platform/printer.h"
#include "processor/member_path.h"
#include "version.h"

namespace zk::processor {

namespace {

// The member file being written under its temporary name. A signal that ends the program
// (Ctrl-C on its terminal, the shell going away) removes it, so no half file is left.
char gPartial[4096];
volatile sig_atomic_t gHavePartial = 0;

void DropPartialAndDie(int sig) {
    if (gHavePartial) unlink(gPartial);
    signal(sig, SIG_DFL);
    raise(sig);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    return set;
}

void InstallPartialCleanup() {
    struct sigaction sa {};
    sa.sa_handler = DropPartialAndDie;
    sa.sa_mask = EndingSignals();  // one cleanup at a time
    for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
    // Past a file size limit a write fails with EFBIG, reported like any other write error,
    // instead of the signal ending the program with the member half written.
    signal(SIGXFSZ, SIG_IGN);
}

// The ending signals wait while a temporary file comes into being or goes away, so that no
// moment exists in which the file is there and its name not yet (or no longer) recorded.
void HoldEndingSignals(sigset_t& old) {
    const sigset_t set = EndingSignals();
    sigprocmask(SIG_BLOCK, &set, &old);
}
void ReleaseEndingSignals(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

void SetPartial(const std::string& path) {
    if (path.size() >= sizeof gPartial) return;
    gHavePartial = 0;
    std::memcpy(gPartial, path.c_str(), path.size() + 1);
    gHavePartial = 1;
}

void ClearPartial() { gHavePartial = 0; }

enum class Mode { Extract, Print, Test, List };
enum class Overwrite { Ask, All, None };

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
    std::string destDir;
    std::vector<std::string> patterns;
    std::vector<bool> patternUsed;
    Overwrite overwrite = Overwrite::Ask;
    bool terminal = false;         // standard input is a terminal, so questions can be asked
    platform::DirNames destNames;  // the destination's entries, for names that differ in case
    mode_t fileMode = 0644;        // 0666 less the umask
    bool unnamedFiles = true;      // new files are made without a name first (O_TMPFILE)
    int destFd = -1;               // the destination, opened once so no path is walked per file
    int procFd = -1;               // /proc/self/fd, where an unnamed file is found to link it
    long utcOffset = 0;            // of the local time zone, as last found for a member's time
    int failures = 0;
    int handled = 0;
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
};

// Every line goes out with its control characters as glyphs: names come from the archive and
// the command line, and none of them may drive the terminal that shows the line.
// Standard output goes out line by line only to a terminal (the C library does that by
// itself); into a file or a pipe it is buffered, and written before anything on standard
// error and at the end.
void Say(const std::string& line) {
    std::fputs(platform::HostTextGlyphs(line).c_str(), stdout);
    std::fputc('\n', stdout);
}

void Fail(ProcessorState& s, const std::string& line) {
    std::fflush(stdout);
    std::fputs(platform::HostTextGlyphs(line).c_str(), stderr);
    std::fputc('\n', stderr);
    ++s.failures;
}

// A member name as shown in messages: its code page 437 glyphs as UTF-8, control bytes too.
std::string NameInMessage(const std::string& raw) {
    if (raw.empty()) return "\"\"";
    return platform::Cp437ToUtf8Glyphs(raw);
}

void Usage(const std::string& prog, FILE* f) {
    std::fprintf(f,
                 "Usage: %s [-p|-t|-v] [--] ARCHIVE [MEMBER ...] [DEST]\n"
                 "       %s --help | --version\n"
                 "Extracts members of an ARC archive (all of them when no MEMBER is named) into\n"
                 "the directory DEST. The last argument is DEST only when it names an existing\n"
                 "directory or ends with '/'; otherwise it is a MEMBER and DEST is the current\n"
                 "directory. ARCHIVE may omit the .ARC extension; names match without regard to\n"
                 "case, and MEMBER may use the wildcards * and ?.\n"
                 "  -p  print the members on the printer LPT1 instead of writing them\n"
                 "  -t  test the members: decode and check them, write nothing\n"
                 "  -v  list the members (Ratio is the space saved)\n"
                 "  --help, --version\n"
                 "An existing file is overwritten only when the answer on the terminal says so.\n"
                 "The exit status is 0 when every requested member was handled.\n",
                 prog.c_str(), prog.c_str());
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The last argument after the archive is the destination only when it names an existing
// directory (names matched without regard to case) or ends with "/"; otherwise it is one more
// member, so "pkxarc SAMPLE READ.ME" extracts READ.ME into the current directory.
bool NamesDestination(const std::string& arg) {
    if (!arg.empty() && arg.back() == '/') return true;
    struct stat st;
    return stat(platform::ResolvePath(arg).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The archive as given, else with ".ARC" added when its last component has no extension.
bool FindArchive(ProcessorState& s) {
    std::string p = platform::ResolvePath(s.archiveArg);
    if (IsRegularFile(p)) {
        s.archivePath = p;
        return true;
    }
    if (platform::BaseName(s.archiveArg).find('.') == std::string::npos) {
        p = platform::ResolvePath(s.archiveArg + ".ARC");
        if (IsRegularFile(p)) {
            s.archivePath = p;
            return true;
        }
    }
    return false;
}

bool Matches(ProcessorState& s, const std::string& raw) {
    const std::string utf8 = platform::Cp437ToUtf8(raw);
    bool any = false;
    for (size_t i = 0; i < s.patterns.size(); ++i) {
        if (platform::DosMatch(s.patterns[i], raw) || platform::DosMatch(s.patterns[i], utf8)) {
            s.patternUsed[i] = true;
            any = true;
        }
    }
    return any;
}

// A member is chosen by its name, by its path in the archive, or by the path of a directory
// that holds it (which chooses all it holds).
bool Selected(ProcessorState& s, const arc::MemberHeader& h) {
    if (s.patterns.empty()) return true;
    if (h.dirs.empty()) return Matches(s, h.name);
    // Inside a directory the bare name is not enough: READ.ME is not DOCS/READ.ME.
    bool any = Matches(s, MemberPath(h));
    for (const std::string& d : EnclosingPaths(h)) any = Matches(s, d) || any;
    return any;
}

// The DOS date and time as a local time; false when the header holds no valid date. The
// local offset comes from localtime_r, which reads the time zone once per run (mktime looks
// at the zone file again on every call): the time is counted as UTC and moved back by the
// offset in force at the result.
bool DosToTime(uint16_t date, uint16_t time, long& offset, struct timespec& ts) {
    const int year = (date >> 9) + 1980, month = (date >> 5) & 15, day = date & 31;
    const int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
    // Days since 1970-01-01 of the civil date (a day past the month's end runs into the next
    // month, as mktime has it).
    const int y = year - (month <= 2);
    const int era = y / 400, yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const time_t asUtc = (static_cast<time_t>(era) * 146097 + doe - 719468) * 86400 + hour * 3600 +
                         minute * 60 + second;
    // The offset found for the last member is the likely one; it is checked, and found again
    // when it does not hold (another season).
    time_t v = asUtc - offset;
    for (int i = 0; i < 3; ++i) {
        struct tm local;
        if (!localtime_r(&v, &local)) return false;
        if (local.tm_gmtoff == offset) break;
        offset = local.tm_gmtoff;
        v = asUtc - offset;
    }
    ts.tv_sec = v;
    ts.tv_nsec = 0;
    return true;
}

// The file time of a member: the RISC OS time stamp of an Acorn header, else the DOS date.
bool MemberTime(const arc::MemberHeader& h, long& utcOffset, struct timespec& ts) {
    int64_t sec;
    long nsec;
    if (arc::RiscOsTime(h, sec, nsec)) {
        ts.tv_sec = static_cast<time_t>(sec);
        ts.tv_nsec = nsec;
        return true;
    }
    return DosToTime(h.date, h.time, utcOffset, ts);
}

bool WriteToFd(void* ctx, const uint8_t* p, size_t n) {
    return platform::WriteFully(*static_cast<int*>(ctx), p, n);
}
bool WriteNowhere(void*, const uint8_t*, size_t) { return true; }

// Asks whether an existing file may be replaced. Without a terminal nothing is replaced.
enum class Answer { Yes, No, NoTerminal };
Answer AskOverwrite(ProcessorState& s, const std::string& shown) {
    if (s.overwrite == Overwrite::All) return Answer::Yes;
    if (s.overwrite == Overwrite::None) return Answer::No;
    if (!s.terminal) return Answer::NoTerminal;
    std::printf("%s exists. Overwrite? (y)es, (n)o, (a)ll, n(o)ne: ",
                platform::HostTextGlyphs(shown).c_str());
    std::fflush(stdout);
    struct termios saved, raw;
    const bool haveMode = tcgetattr(0, &saved) == 0;
    if (haveMode) {
        raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
    }
    Answer a = Answer::No;
    const char* word = "none";
    for (;;) {
        char c;
        ssize_t k = read(0, &c, 1);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            s.overwrite = Overwrite::None;
            break;
        }
        if (c == 'y' || c == 'Y') {
            a = Answer::Yes;
            word = "yes";
        } else if (c == 'n' || c == 'N') {
            word = "no";
        } else if (c == 'a' || c == 'A') {
            a = Answer::Yes;
            s.overwrite = Overwrite::All;
            word = "all";
        } else if (c == 'o' || c == 'O') {
            s.overwrite = Overwrite::None;
        } else {
            continue;
        }
        break;
    }
    if (haveMode) tcsetattr(0, TCSANOW, &saved);
    Say(word);
    return a;
}

// Puts the finished temporary file in place; without permission to replace, an entry that
// appeared meanwhile is left alone.
bool PlaceFile(const std::string& tmp, const std::string& target, bool replace) {
    if (replace) return rename(tmp.c_str(), target.c_str()) == 0;
    if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(tmp.c_str(), target.c_str()) != 0) return false;
    unlink(tmp.c_str());
    return true;
}

// The host directory for a member: the destination, or the member's directories under it.
std::string MemberDirectory(ProcessorState& s, const arc::MemberHeader& h, std::string& why) {
    std::vector<std::string> parts;
    for (const std::string& d : h.dirs) parts.push_back(platform::Cp437ToUtf8(d));
    return MakeDirectories(s.destDir, parts, why);
}

void ExtractDirectory(ProcessorState& s, const arc::MemberHeader& h) {
    const std::string shown = NameInMessage(MemberPath(h));
    arc::MemberHeader inner = h;
    inner.dirs.push_back(h.name);
    std::string why;
    if (MemberDirectory(s, inner, why).empty()) {
        Fail(s, shown + ": " + why);
        return;
    }
    ++s.handled;
    Say("Directory " + shown);
}

// A new file is written without a name and linked into the directory once it is whole, so
// that nothing half-written is left behind whatever ends the run, and a file that appeared
// meanwhile is not replaced. The file is made in, and linked as name into, the directory dirFd
// (AT_FDCWD: name and dir are paths). Unsupported where the file system has no unnamed files
// or /proc is missing; the caller then uses a temporary name.
enum class Unnamed { Done, Failed, Unsupported };
// ready holds the member decoded already (while the destination was being listed), else
// null and the member is decoded from the archive.
Unnamed ExtractUnnamed(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                       const std::vector<uint8_t>* ready, int dirFd, const std::string& dir,
                       const std::string& name, std::string& why) {
    const int out = dirFd == AT_FDCWD ? open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                                      : openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return Unnamed::Unsupported;
        why = "cannot create a file in " + dir + ": " + std::strerror(errno);
        return Unnamed::Failed;
    }
    int outFd = out;
    arc::DecodeReport r;
    if (!ready)
        r = arc::DecodeMember(s.decoder, w, h, WriteToFd, &outFd);
    else if (!platform::WriteFully(out, ready->data(), ready->size()))
        r.result = arc::DecodeResult::WriteError;
    if (r.result != arc::DecodeResult::Ok) {
        why = arc::DescribeResult(r);
        if (r.result == arc::DecodeResult::WriteError)
            why += std::string(": ") + std::strerror(errno);
        close(out);
        return Unnamed::Failed;
    }
    struct timespec times[2];
    if (MemberTime(h, s.utcOffset, times[1])) {
        times[0] = times[1];
        futimens(out, times);
    }
    // The file is reached through its descriptor's entry in /proc/self/fd, looked up in the
    // directory opened once for the run (or by its whole path when that could not be opened).
    char self[64];
    const int procDir = s.procFd >= 0 ? s.procFd : AT_FDCWD;
    std::snprintf(self, sizeof self, s.procFd >= 0 ? "%d" : "/proc/self/fd/%d", out);
    if (linkat(procDir, self, dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int err = errno;
        close(out);
        if (err == ENOENT && s.procFd < 0 && access("/proc/self/fd", F_OK) != 0)
            return Unnamed::Unsupported;
        why = err == EEXIST ? "exists; not overwritten"
                            : std::string("cannot put it in place: ") + std::strerror(err);
        return Unnamed::Failed;
    }
    if (close(out) != 0) {
        why = std::string("write failed: ") + std::strerror(errno);
        unlinkat(dirFd, name.c_str(), 0);
        return Unnamed::Failed;
    }
    return Unnamed::Done;
}

// Extracts a member; ready holds it decoded already (while the destination was being
// listed), else null.
void ExtractMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                   const std::vector<uint8_t>* ready = nullptr) {
    const std::string shown = NameInMessage(MemberPath(h));
    const std::string hostName = platform::Cp437ToUtf8(h.name);
    std::string why;
    const std::string dir = MemberDirectory(s, h, why);
    if (dir.empty()) {
        Fail(s, shown + ": " + why + "; not written");
        return;
    }
    // A name in the destination itself is matched against its entries, listed once per run
    // and kept up to date with the files this run makes; one that is not there is not looked
    // up again (a file made meanwhile by someone else is still never replaced: see
    // ExtractUnnamed and PlaceFile).
    const bool inDest = h.dirs.empty();
    std::string target =
        inDest ? dir + "/" + hostName : platform::ResolvePath(dir + "/" + hostName);
    std::string leaf = hostName;  // the name in the destination
    struct stat st;
    bool exists = false;
    if (inDest) {
        const std::string known = platform::DirNamesMatch(s.destNames, hostName);
        if (!known.empty()) {
            if (known != hostName && lstat(target.c_str(), &st) != 0) {
                target = dir + "/" + known;
                leaf = known;
            }
            exists = lstat(target.c_str(), &st) == 0;
        }
    } else {
        exists = lstat(target.c_str(), &st) == 0;
    }
    bool replace = false;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            Fail(s, shown + ": a directory of that name exists; not written");
            return;
        }
        switch (AskOverwrite(s, shown)) {
            case Answer::Yes: replace = true; break;
            case Answer::No:
                Say(shown + ": exists; skipped");
                ++s.handled;
                return;
            case Answer::NoTerminal:
                Fail(s, shown + ": exists; not overwritten (no terminal to ask)");
                return;
        }
    }
    if (!replace && s.unnamedFiles) {
        // In the destination itself the file is linked by its name alone, under the
        // destination's descriptor; in an archive directory by its whole path.
        const bool byFd = inDest && s.destFd >= 0;
        const int dirFd = byFd ? s.destFd : AT_FDCWD;
        const std::string& name = byFd ? leaf : target;
        switch (ExtractUnnamed(s, w, h, ready, dirFd, dir, name, why)) {
            case Unnamed::Done: break;
            case Unnamed::Failed: Fail(s, shown + ": " + why + "; not written"); return;
            case Unnamed::Unsupported: s.unnamedFiles = false; break;
        }
    }
    if (replace || !s.unnamedFiles) {
        std::string tmp = dir + "/.pkxarc-XXXXXX";
        sigset_t held;
        HoldEndingSignals(held);
        int out = mkostemp(tmp.data(), O_CLOEXEC);
        if (out < 0) {
            const int err = errno;
            ReleaseEndingSignals(held);
            Fail(s, shown + ": cannot create a file in " + dir + ": " + std::strerror(err));
            return;
        }
        SetPartial(tmp);
        ReleaseEndingSignals(held);
        arc::DecodeReport r = arc::DecodeMember(s.decoder, w, h, WriteToFd, &out);
        if (r.result != arc::DecodeResult::Ok) {
            why = arc::DescribeResult(r);
            if (r.result == arc::DecodeResult::WriteError)
                why += std::string(": ") + std::strerror(errno);
        } else {
            fchmod(out, s.fileMode);
            struct timespec times[2];
            if (MemberTime(h, s.utcOffset, times[1])) {
                times[0] = times[1];
                futimens(out, times);
            }
        }
        if (close(out) != 0 && why.empty())
            why = std::string("write failed: ") + std::strerror(errno);
        HoldEndingSignals(held);
        if (why.empty() && !PlaceFile(tmp, target, replace)) {
            why = errno == EEXIST
                      ? "exists; not overwritten"
                      : std::string("cannot rename into place: ") + std::strerror(errno);
        }
        if (!why.empty()) unlink(tmp.c_str());
        ClearPartial();
        ReleaseEndingSignals(held);
        if (!why.empty()) {
            Fail(s, shown + ": " + why + "; not written");
            return;
        }
    }
    if (inDest) platform::DirNamesAdd(s.destNames, leaf);
    ++s.handled;
    Say("Extracted " + shown);
}

void TestMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h) {
    arc::DecodeReport r = arc::DecodeMember(s.decoder, w, h, WriteNowhere, nullptr);
    if (r.result != arc::DecodeResult::Ok) {
        Fail(s, NameInMessage(MemberPath(h)) + ": " + arc::DescribeResult(r));
        return;
    }
    ++s.handled;
    Say("Tested " + NameInMessage(MemberPath(h)) + ": ok");
}

bool WriteToFile(void* ctx, const uint8_t* p, size_t n) {
    return std::fwrite(p, 1, n, static_cast<FILE*>(ctx)) == n;
}

// The member is decoded and checked first, so that a damaged member prints nothing.
void PrintMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h) {
    const std::string shown = NameInMessage(MemberPath(h));
    if (!platform::PrinterCanDeliver()) {
        Fail(s, shown + ": printer not ready; not printed");
        return;
    }
    FILE* tmp = std::tmpfile();
    if (!tmp) {
        Fail(s, shown + ": cannot make a temporary file: " + std::strerror(errno));
        return;
    }
    arc::DecodeReport r = arc::DecodeMember(s.decoder, w, h, WriteToFile, tmp);
    if (r.result == arc::DecodeResult::Ok && std::fflush(tmp) != 0)
        r.result = arc::DecodeResult::WriteError;
    if (r.result != arc::DecodeResult::Ok) {
        std::fclose(tmp);
        Fail(s, shown + ": " + arc::DescribeResult(r) + "; not printed");
        return;
    }
    std::rewind(tmp);
    platform::PrintJob job;
    bool ok = platform::PrintJobOpen(job);
    std::vector<char> buf(64 * 1024);
    size_t n;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), tmp)) > 0)
        ok = platform::PrintJobWrite(job, buf.data(), n);
    if (ok && std::ferror(tmp)) ok = false;
    if (job.open && !platform::PrintJobClose(job)) ok = false;
    std::fclose(tmp);
    if (!ok) {
        Fail(s, shown + ": printing failed");
        return;
    }
    ++s.handled;
    Say("Printed " + shown);
}

// The listing's name column, 12 characters wide. A wider name (a path inside an archive
// directory) is said on a line of its own, and its figures follow under an empty column, so
// that every column stays in line.
std::string NameColumn(const std::string& shown) {
    size_t width = 0;
    for (const char ch : shown)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++width;  // characters, not bytes
    if (width <= 12) return shown + std::string(12 - width, ' ');
    Say(shown);
    return std::string(12, ' ');
}

void ListMember(ProcessorState& s, const arc::MemberHeader& h) {
    char date[16] = "", time[8] = "";
    if (h.date != 0) {
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1980 + (h.date >> 9), (h.date >> 5) & 15,
                      h.date & 31);
        std::snprintf(time, sizeof time, "%02d:%02d", h.time >> 11, (h.time >> 5) & 63);
    }
    char line[4200];
    if (arc::IsDirectory(h)) {
        // Its sizes are those of the records inside it: no ratio, and no part of the totals.
        std::snprintf(line, sizeof line, "%s %10s  %-10s %10s %5s  %-10s %-5s",
                      NameColumn(NameInMessage(MemberPath(h) + "/")).c_str(), "", "Subdir", "", "",
                      date, time);
        Say(line);
        ++s.handled;
        return;
    }
    // The space saved in percent, as the shell's catalog shows it.
    const long long ratio =
        h.origSize && h.storedSize
            ? 100 - static_cast<long long>(uint64_t{h.storedSize} * 100 / h.origSize)
            : 0;
    std::snprintf(line, sizeof line, "%s %10u  %-10s %10u %4lld%%  %-10s %-5s  %04X",
                  NameColumn(NameInMessage(MemberPath(h))).c_str(), h.origSize,
                  arc::MethodName(h.method).c_str(), h.storedSize, ratio, date, time, h.crc);
    Say(line);
    s.totalLength += h.origSize;
    s.totalStored += h.storedSize;
    ++s.files;
    ++s.handled;
}

void HandleMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h) {
    if (arc::IsInfoItem(h)) {
        ++s.handled;
        Say(NameInMessage(MemberPath(h)) + ": information item (type " + std::to_string(h.method) +
            "); skipped");
        return;
    }
    if (s.mode == Mode::List) {
        ListMember(s, h);
        return;
    }
    const std::string shown = NameInMessage(MemberPath(h));
    if (arc::IsDirectory(h)) {
        // What it holds follows as members of their own; only extraction makes it.
        if (s.mode != Mode::Extract) return;
        if (!PlainPath(h)) {
            Fail(s, shown + ": not a plain file name; skipped");
            return;
        }
        ExtractDirectory(s, h);
        return;
    }
    if (!arc::MethodKnown(h.method)) {
        Fail(s, shown + ": unknown method " + std::to_string(h.method) + "; skipped");
        return;
    }
    switch (s.mode) {
        case Mode::Test: TestMember(s, w, h); break;
        case Mode::Print: PrintMember(s, w, h); break;
        case Mode::Extract:
            if (!PlainPath(h)) {
                Fail(s, shown + ": not a plain file name; skipped");
                return;
            }
            ExtractMember(s, w, h);
            break;
        case Mode::List: break;
    }
}

// A destination that holds many entries takes a while to list (a few milliseconds for ten
// thousand). It is listed on a thread of its own while the members that go straight into it
// are decoded into memory, up to kMaxPendingBytes of them; their files, the question about
// an existing file (in any case) and their messages wait, in archive order, until the listing
// is there. Nothing is made in the directory meanwhile (making files in it would only wait
// for the listing), so a signal that ends the run has nothing to clean up there. A smaller
// destination is listed at once.
constexpr size_t kMaxPendingBytes = 4u << 20;
constexpr off_t kListOnThreadFrom = 32 * 1024;  // the directory's size in bytes

void* ListDestination(void* state) {
    ProcessorState& s = *static_cast<ProcessorState*>(state);
    platform::DirNamesList(s.destNames);
    s.listed.store(true, std::memory_order_release);
    return nullptr;
}

// Starts the lister once, for a large destination and where more than one processor may
// run the program; false when it does not run.
bool StartLister(ProcessorState& s) {
    if (s.listerTried) return s.listerRuns;
    s.listerTried = true;
    struct stat st;
    if (s.destFd < 0 || fstat(s.destFd, &st) != 0 || st.st_size < kListOnThreadFrom) return false;
    // The lister is kept off the processor this thread runs on: a new thread left to share it
    // may wait milliseconds for its first turn, and the listing would then end no sooner.
    cpu_set_t cpus;
    const int here = sched_getcpu();
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2) return false;
    if (here >= 0) CPU_CLR(here, &cpus);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setaffinity_np(&attr, sizeof cpus, &cpus);
    // The thread takes no signal: those that end the run are handled where the files are made.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    s.listerRuns = pthread_create(&s.lister, &attr, ListDestination, &s) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    return s.listerRuns;
}

bool WriteToMemory(void* ctx, const uint8_t* p, size_t n) {
    std::vector<uint8_t>& data = *static_cast<std::vector<uint8_t>*>(ctx);
    data.insert(data.end(), p, p + n);
    return true;
}

// Decodes the member into memory, to be written once the listing is there; false when the
// member is to be handled now (a member that does not decode is then decoded again, and
// reported, the ordinary way).
bool DeferMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h) {
    if (s.mode != Mode::Extract || !h.dirs.empty() || arc::IsInfoItem(h) || arc::IsDirectory(h) ||
        !arc::MethodKnown(h.method) || !PlainPath(h))
        return false;
    if (!StartLister(s) || s.listed.load(std::memory_order_acquire) ||
        h.origSize > kMaxPendingBytes - s.pendingBytes)
        return false;
    Pending p{h, {}};
    p.data.reserve(h.origSize);
    if (arc::DecodeMember(s.decoder, w, h, WriteToMemory, &p.data).result != arc::DecodeResult::Ok)
        return false;
    s.pendingBytes += h.origSize;
    s.pending.push_back(std::move(p));
    return true;
}

// Waits for the lister, if it runs, and finishes the members that waited for it.
void Settle(ProcessorState& s, const arc::ArchiveWalk& w) {
    if (!s.listerRuns) return;
    pthread_join(s.lister, nullptr);
    s.listerRuns = false;
    std::vector<Pending> pending;
    pending.swap(s.pending);
    for (const Pending& p : pending) ExtractMember(s, w, p.h, &p.data);
    s.pendingBytes = 0;
}

// PAK comments after the listing: the archive's, then those of members (numbered from 1 in
// the order of the top-level members).
void ShowComments(ProcessorState& s, const std::vector<arc::TrailerRecord>& trailer) {
    for (const arc::TrailerRecord& r : trailer) {
        if (r.type != 1) continue;
        Say(r.file == 0 ? "Archive comment:" : "Comment on member " + std::to_string(r.file) + ":");
        std::string text = r.data;
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\x1A' || text.back() == '\0'))
            text.pop_back();
        size_t at = 0;
        while (at <= text.size()) {
            size_t nl = text.find('\n', at);
            if (nl == std::string::npos) nl = text.size();
            std::string line = text.substr(at, nl - at);
            for (char& c : line)
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
            Say("  " + platform::Cp437ToUtf8(line));
            at = nl + 1;
        }
    }
    (void)s;
}

int ProcessArchive(ProcessorState& s) {
    int fd = open(s.archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        Fail(s, s.archiveArg + ": cannot open: " + std::strerror(errno));
        if (fd >= 0) close(fd);
        return 1;
    }
    if (s.mode == Mode::List) {
        Say("Name             Length  Method         Stored Ratio  Date       Time   CRC");
        Say("------------ ----------  ---------- ---------- -----  ---------- -----  ----");
    }
    arc::ArchiveWalk w;
    arc::WalkBegin(w, fd, static_cast<uint64_t>(st.st_size));
    arc::MemberHeader h;
    int members = 0;
    arc::WalkStatus ws;
    while ((ws = arc::WalkNext(w, h)) == arc::WalkStatus::Member) {
        ++members;
        if (Selected(s, h) && !DeferMember(s, w, h)) {
            Settle(s, w);
            HandleMember(s, w, h);
        }
    }
    Settle(s, w);
    switch (ws) {
        case arc::WalkStatus::Truncated:
            if (h.storedSize || !h.name.empty())
                Fail(s, NameInMessage(h.name) + ": the archive ends inside this member");
            else
                Fail(s, s.archiveArg + ": the archive ends inside a member header");
            break;
        case arc::WalkStatus::BadHeader:
            if (members == 0)
                Fail(s, s.archiveArg + ": not an ARC archive");
            else
                Fail(s, s.archiveArg + ": damaged: no member header at offset " +
                            std::to_string(w.next) + "; stopped");
            break;
        case arc::WalkStatus::BadDirectory:
            Fail(s, s.archiveArg + ": damaged: " + w.problem + "; stopped");
            break;
        default: break;
    }
    std::vector<arc::TrailerRecord> trailer;
    if (s.mode == Mode::List && w.plainEnd)
        trailer = arc::ReadTrailer(fd, w.next + 2, static_cast<uint64_t>(st.st_size));
    close(fd);
    if (s.mode == Mode::List) {
        Say("------------ ----------             ----------");
        char line[96];
        std::snprintf(line, sizeof line, "%-12s %10llu  %-10s %10llu",
                      (std::to_string(s.files) + " files").c_str(),
                      static_cast<unsigned long long>(s.totalLength), "",
                      static_cast<unsigned long long>(s.totalStored));
        Say(line);
    }
    if (s.mode == Mode::List) ShowComments(s, trailer);
    for (size_t i = 0; i < s.patterns.size(); ++i) {
        if (!s.patternUsed[i]) Fail(s, s.patterns[i] + ": no such member");
    }
    if (s.mode == Mode::Test)
        Say(s.failures == 0   ? std::string("No errors")
            : s.failures == 1 ? std::string("1 error")
                              : std::to_string(s.failures) + " errors");
    return s.failures ? 1 : 0;
}

}  // namespace

int RunProcessor(int argc, char** argv) {
    InstallPartialCleanup();
    ProcessorState s;
    s.prog = platform::HostTextGlyphs(platform::BaseName(argc > 0 && argv[0] ? argv[0] : "pkxarc"));
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    size_t i = 0;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || a == "-?") {
            Usage(s.prog, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("%s %s\n", s.prog.c_str(), kVersion);
            return 0;
        }
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "-p" || a == "-P") {
            s.mode = Mode::Print;
        } else if (a == "-t" || a == "-T") {
            s.mode = Mode::Test;
        } else if (a == "-v" || a == "-V") {
            s.mode = Mode::List;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", s.prog.c_str(),
                         platform::HostTextGlyphs(a).c_str());
            Usage(s.prog, stderr);
            return 2;
        }
    }
    if (i >= args.size()) {
        Usage(s.prog, stderr);
        return 2;
    }
    s.archiveArg = args[i++];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i), args.end());
    std::string dest = ".";
    if ((s.mode == Mode::Extract || s.mode == Mode::Print) && !rest.empty() &&
        NamesDestination(rest.back())) {
        // When printing, the destination the shell passes means nothing.
        if (s.mode == Mode::Extract) dest = rest.back();
        rest.pop_back();
    }
    s.patterns = rest;
    s.patternUsed.assign(rest.size(), false);
    s.terminal = isatty(0);

    if (!FindArchive(s)) {
        std::fprintf(stderr, "%s: archive not found\n",
                     platform::HostTextGlyphs(s.archiveArg).c_str());
        return 1;
    }
    if (s.mode == Mode::Extract) {
        s.destDir = platform::ResolvePath(dest);
        struct stat st;
        if (stat(s.destDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "%s: no such directory\n", platform::HostTextGlyphs(dest).c_str());
            return 1;
        }
        platform::DirNamesBegin(s.destNames, s.destDir);
        s.destFd = open(s.destDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        s.procFd = open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const mode_t mask = umask(0);
        umask(mask);
        s.fileMode = 0666 & ~mask;
    }
    return ProcessArchive(s);
}

}  // namespace zk::processor
