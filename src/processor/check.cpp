// The tree walk, the worker pool and the ordered output of --check; the sum of --summary.
//
// The walk (on the calling thread) numbers the files in path order and queues them in
// batches; workers take a few at a time and test each into its line; whichever worker finds
// the next line to print there prints it and every one after it that is ready, so the lines
// come out in order without a thread of their own. The walk waits when it runs a window of
// files ahead of the printing, so the lines in flight are all that is held. Threads are
// woken only when they wait, which keeps a run of many tiny archives from being a run of
// thread switches.
#include "processor/check.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/cp437.h"
#include "platform/files.h"
#include "processor/inspect.h"
#include "processor/report.h"

namespace zk::processor {

namespace {

constexpr unsigned kWindowPerJob = 16;
constexpr size_t kWalkBatch = 32;   // files the walk queues at once
constexpr size_t kTakeAtMost = 4;   // files a worker takes at once
constexpr size_t kPrintBatch = 64;  // lines the printing worker takes out at once

struct Job {
    uint64_t seq = 0;
    std::string path;
    bool inTree = false;  // met in a directory: taken by its content or its name
};

// What a worker found, waiting for its turn to be printed.
struct Done {
    bool ready = false;
    bool taken = false;  // false: a file of a directory that is no archive, passed over
    std::string line;
    CheckSummary counts;
};

struct CheckRun {
    const CheckOptions* o = nullptr;
    unsigned jobs = 1;
    uint64_t window = 0;
    std::mutex m;
    std::condition_variable jobReady;   // jobs were queued, or the walk ended
    std::condition_variable roomReady;  // the printing moved on: the walk may queue more
    std::deque<Job> queue;
    bool walkOver = false;
    uint64_t queued = 0;   // jobs numbered so far
    uint64_t written = 0;  // results printed (or passed over) so far: the next one to print
    unsigned idle = 0;     // workers waiting for a job
    bool walkWaits = false;
    bool printing = false;   // a worker is printing the lines in order
    std::vector<Done> ring;  // results by seq % window
    CheckSummary total;      // the printing worker's
    bool walkFailed = false;
    std::vector<Job> batch;  // the walk's, not yet queued
};

// Queues the walk's batch once the window has room for it.
void FlushBatch(CheckRun& run) {
    if (run.batch.empty()) return;
    std::unique_lock lock(run.m);
    while (run.queued - run.written + run.batch.size() > run.window) {
        run.walkWaits = true;
        run.roomReady.wait(lock);
        run.walkWaits = false;
    }
    for (Job& job : run.batch) {
        job.seq = run.queued++;
        run.queue.push_back(std::move(job));
    }
    run.batch.clear();
    if (run.idle) run.jobReady.notify_all();
}

void Queue(CheckRun& run, std::string path, bool inTree) {
    run.batch.push_back({0, std::move(path), inTree});
    if (run.batch.size() >= kWalkBatch) FlushBatch(run);
}

void Warn(CheckRun& run, const std::string& line) {
    std::lock_guard lock(run.m);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", run.o->prog.c_str(), platform::HostTextGlyphs(line).c_str());
    run.walkFailed = true;
}

// Files of a directory in name order, each directory among them walked where its name falls.
// Symbolic links are passed over, and so is anything that is neither a file nor a directory.
void WalkDirectory(CheckRun& run, const std::string& dir, int depth) {
    // The directory of the command line may be a link the user chose; none below it is.
    const int fd =
        open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0));
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        Warn(run, dir + ": cannot read the directory: " + std::strerror(errno));
        if (fd >= 0) close(fd);
        return;
    }
    struct Entry {
        std::string name;
        unsigned char type;
    };
    // The listing is read whole and the directory closed before any of it is walked, so a
    // deep tree holds no descriptor per level.
    std::vector<Entry> entries;
    while (const dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_REG || type == DT_DIR) entries.push_back({e->d_name, type});
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (Entry& e : entries) {
        std::string path = platform::JoinPath(dir, e.name);
        if (e.type == DT_REG) {
            Queue(run, std::move(path), true);
        } else if (e.type == DT_DIR) {
            if (depth >= 4096) {
                Warn(run, path + ": directories nest too deep; passed over");
                continue;
            }
            WalkDirectory(run, path, depth + 1);
        }
    }
}

std::string CheckLine(const CheckOptions& o, const ArchiveReport& r) {
    return o.json ? ReportJsonLine(r) : ReportTextLine(r);
}

// Tests one file; false when it is a file of a directory that holds no archive.
bool CheckFile(Inspector& in, const Job& job, ArchiveReport& r) {
    r.archive = job.path;
    // Without O_NONBLOCK the open of a named pipe would wait for a writer, for ever; it
    // changes nothing for a regular file.
    const int fd =
        open(job.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (job.inTree ? O_NOFOLLOW : 0));
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        r.kind = kKindUnreadable;
        r.ok = false;
        r.message = std::string("cannot open: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        if (job.inTree) return false;
        r.kind = kKindUnreadable;
        r.ok = false;
        r.message = "not a file";
        return true;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // A file met in a directory that is not named like an archive is taken only when it
    // holds one near its start, with a member or damage in it (a few bytes that begin like a
    // header are no archive); otherwise it is passed over.
    const bool byContent = job.inTree && !arc::NamedLikeArchive(job.path);
    InspectArchive(in.decoder, in.utcOffset, fd, size, InspectHow::Test, r, nullptr, nullptr,
                   byContent ? kContentSearch : UINT64_MAX);
    close(fd);
    return !byContent || (r.kind != kKindNotArc && (!r.members.empty() || !r.damage.empty()));
}

// Prints the lines that are next in order, while no other worker does; called and returns
// with the lock held.
void PrintInOrder(CheckRun& run, std::unique_lock<std::mutex>& lock) {
    if (run.printing) return;
    run.printing = true;
    std::vector<Done> out;
    while (run.ring[run.written % run.window].ready) {
        while (out.size() < kPrintBatch && run.ring[run.written % run.window].ready) {
            Done& slot = run.ring[run.written % run.window];
            out.push_back(std::move(slot));
            slot = Done{};
            ++run.written;
        }
        if (run.walkWaits && run.queued - run.written <= run.window / 2) run.roomReady.notify_one();
        lock.unlock();
        for (const Done& done : out) {
            if (!done.taken) continue;
            std::fputs(done.line.c_str(), stdout);
            std::fputc('\n', stdout);
            SummaryAdd(run.total, done.counts);
        }
        out.clear();
        lock.lock();
    }
    run.printing = false;
}

void Worker(CheckRun& run) {
    Inspector in;
    std::vector<Job> mine;
    std::vector<Done> found;
    std::unique_lock lock(run.m);
    for (;;) {
        while (run.queue.empty() && !run.walkOver) {
            ++run.idle;
            run.jobReady.wait(lock);
            --run.idle;
        }
        if (run.queue.empty()) return;
        // A share of what is queued, so that every worker gets some.
        const size_t take = std::clamp<size_t>(run.queue.size() / (2 * run.jobs), 1, kTakeAtMost);
        for (size_t i = 0; i < take; ++i) {
            mine.push_back(std::move(run.queue.front()));
            run.queue.pop_front();
        }
        lock.unlock();
        for (const Job& job : mine) {
            Done done;
            ArchiveReport r;
            done.taken = CheckFile(in, job, r);
            if (done.taken) {
                done.line = CheckLine(*run.o, r);
                SummaryAdd(done.counts, r);
            }
            done.ready = true;
            found.push_back(std::move(done));
        }
        lock.lock();
        for (size_t i = 0; i < mine.size(); ++i)
            run.ring[mine[i].seq % run.window] = std::move(found[i]);
        mine.clear();
        found.clear();
        PrintInOrder(run, lock);
    }
}

}  // namespace

unsigned ProcessorsAvailable() {
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        return static_cast<unsigned>(CPU_COUNT(&cpus));
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

int RunCheck(const CheckOptions& o) {
    CheckRun run;
    run.o = &o;
    run.jobs = o.jobs ? o.jobs : ProcessorsAvailable();
    run.window = std::max<uint64_t>(kWindowPerJob * run.jobs, 2 * kWalkBatch);
    run.ring.resize(run.window);
    // The C library gives each thread a heap of its own and keeps some of what is freed in
    // each: the run's peak memory would grow with every thread that reaches its high-water
    // mark, the longer the run the more. One heap, given back from 32 KiB of free space on,
    // keep it the same over a thousand archives and over a million, at no cost in speed here.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < run.jobs; ++i) workers.emplace_back(Worker, std::ref(run));
    for (const std::string& path : o.paths) {
        struct stat st;
        // A path of the command line is the user's choice: a link there is followed.
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            WalkDirectory(run, path, 0);
        else
            Queue(run, path, false);
    }
    FlushBatch(run);
    {
        std::lock_guard lock(run.m);
        run.walkOver = true;
    }
    run.jobReady.notify_all();
    for (std::thread& t : workers) t.join();
    const std::string last = o.json ? SummaryJsonLine(run.total) : SummaryText(run.total);
    std::fputs(last.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    const CheckSummary& t = run.total;
    return t.ok == t.archives && !run.walkFailed ? 0 : 1;
}

int RunSummary(const std::string& prog, bool json, const std::vector<std::string>& files) {
    SummaryReader reader;
    int status = 0;
    const std::vector<std::string> names = files.empty() ? std::vector<std::string>{"-"} : files;
    for (const std::string& name : names) {
        // Read through stdio, not a stream: a stream sets up the whole locale machinery of
        // the C++ runtime, about a third of pkxarc's code, at every start of the program.
        std::FILE* in = stdin;  // standard input is left open
        if (name != "-") {
            in = std::fopen(name.c_str(), "r");
            if (in == nullptr) {
                std::fprintf(stderr, "%s: %s: cannot open: %s\n", prog.c_str(),
                             platform::HostTextGlyphs(name).c_str(), std::strerror(errno));
                status = 1;
                continue;
            }
        }
        std::string line, why;
        char* buf = nullptr;
        size_t cap = 0;
        ssize_t got;
        for (uint64_t n = 1; (got = ::getline(&buf, &cap, in)) >= 0; ++n) {
            line.assign(buf, static_cast<size_t>(got));
            if (!line.empty() && line.back() == '\n') line.pop_back();
            if (SummaryReadLine(reader, line, why)) continue;
            std::fprintf(stderr, "%s: %s, line %llu: %s; passed over\n", prog.c_str(),
                         platform::HostTextGlyphs(name == "-" ? "standard input" : name).c_str(),
                         static_cast<unsigned long long>(n), why.c_str());
            status = 1;
        }
        std::free(buf);
        if (in != stdin) std::fclose(in);
    }
    const CheckSummary s = SummaryFinish(reader);
    const std::string out = json ? SummaryJsonLine(s) : SummaryText(s);
    std::printf("%s\n", out.c_str());
    return status;
}

}  // namespace zk::processor
