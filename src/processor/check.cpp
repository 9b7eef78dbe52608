// The tree walk, the worker pool and the ordered output of --check; the sum of --summary.
//
// The walk (on the calling thread) numbers the files in path order and queues them; workers
// take them in that order and each tests its file into a line; the writer thread prints the
// lines by number, each as soon as all before it are out. The walk stops when it runs
// kWindowPerJob x jobs files ahead of the writer, so the lines in flight are all that is held.
#include "processor/check.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/cp437.h"
#include "processor/inspect.h"
#include "processor/report.h"

namespace zk::processor {

namespace {

constexpr unsigned kWindowPerJob = 16;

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
    unsigned window = 0;
    std::mutex m;
    std::condition_variable jobReady;   // a job was queued, or the walk ended
    std::condition_variable doneReady;  // a result is there for the writer
    std::condition_variable roomReady;  // the writer moved on: the walk may queue more
    std::deque<Job> queue;
    bool walkOver = false;
    uint64_t queued = 0;     // jobs numbered so far
    uint64_t written = 0;    // results printed so far (the next one to print)
    std::vector<Done> ring;  // results by seq % window
    CheckSummary total;      // the writer's
    bool walkFailed = false;
};

void Queue(CheckRun& run, std::string path, bool inTree) {
    std::unique_lock lock(run.m);
    run.roomReady.wait(lock, [&] { return run.queued - run.written < run.window; });
    run.queue.push_back({run.queued++, std::move(path), inTree});
    run.jobReady.notify_one();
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
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
    std::vector<Entry> entries;
    while (const dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        entries.push_back({e->d_name, e->d_type});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    const std::string prefix = dir.back() == '/' ? dir : dir + "/";
    for (Entry& e : entries) {
        unsigned char type = e.type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dirfd(d), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_REG) {
            Queue(run, prefix + e.name, true);
        } else if (type == DT_DIR) {
            if (depth >= 4096) {
                Warn(run, prefix + e.name + ": directories nest too deep; passed over");
                continue;
            }
            WalkDirectory(run, prefix + e.name, depth + 1);
        }
    }
    closedir(d);
}

std::string CheckLine(const CheckOptions& o, const ArchiveReport& r) {
    return o.json ? ReportJsonLine(r) : ReportTextLine(r);
}

// Tests one file; false when it is a file of a directory that holds no archive.
bool CheckFile(Inspector& in, const Job& job, ArchiveReport& r) {
    r.archive = job.path;
    const int fd = open(job.path.c_str(), O_RDONLY | O_CLOEXEC | (job.inTree ? O_NOFOLLOW : 0));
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
    const bool byContent = job.inTree && !NamedLikeArchive(job.path);
    InspectArchive(in.decoder, in.utcOffset, fd, size, InspectHow::Test, r, nullptr, nullptr,
                   byContent ? kContentSearch : UINT64_MAX);
    close(fd);
    return !byContent || (r.kind != kKindNotArc && (!r.members.empty() || !r.damage.empty()));
}

void Worker(CheckRun& run) {
    Inspector in;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(run.m);
            run.jobReady.wait(lock, [&] { return !run.queue.empty() || run.walkOver; });
            if (run.queue.empty()) return;
            job = std::move(run.queue.front());
            run.queue.pop_front();
        }
        Done done;
        ArchiveReport r;
        done.taken = CheckFile(in, job, r);
        if (done.taken) {
            done.line = CheckLine(*run.o, r);
            SummaryAdd(done.counts, r);
        }
        done.ready = true;
        std::lock_guard lock(run.m);
        run.ring[job.seq % run.window] = std::move(done);
        if (job.seq == run.written) run.doneReady.notify_one();
    }
}

// Prints the results in order until the walk is over and every result is out.
void Writer(CheckRun& run) {
    std::unique_lock lock(run.m);
    for (;;) {
        run.doneReady.wait(lock, [&] {
            return run.ring[run.written % run.window].ready ||
                   (run.walkOver && run.written == run.queued);
        });
        Done& slot = run.ring[run.written % run.window];
        if (!slot.ready) return;
        Done done = std::move(slot);
        slot = Done{};
        ++run.written;
        run.roomReady.notify_one();
        lock.unlock();
        if (done.taken) {
            std::fputs(done.line.c_str(), stdout);
            std::fputc('\n', stdout);
            SummaryAdd(run.total, done.counts);
        }
        lock.lock();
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
    const unsigned jobs = o.jobs ? o.jobs : ProcessorsAvailable();
    run.window = kWindowPerJob * jobs;
    run.ring.resize(run.window);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < jobs; ++i) workers.emplace_back(Worker, std::ref(run));
    std::thread writer(Writer, std::ref(run));
    for (const std::string& path : o.paths) {
        struct stat st;
        // A path of the command line is the user's choice: a link there is followed.
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            WalkDirectory(run, path, 0);
        else
            Queue(run, path, false);
    }
    {
        std::lock_guard lock(run.m);
        run.walkOver = true;
    }
    run.jobReady.notify_all();
    run.doneReady.notify_all();
    for (std::thread& t : workers) t.join();
    writer.join();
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
        std::ifstream file;
        if (name != "-") {
            file.open(name);
            if (!file) {
                std::fprintf(stderr, "%s: %s: cannot open: %s\n", prog.c_str(),
                             platform::HostTextGlyphs(name).c_str(), std::strerror(errno));
                status = 1;
                continue;
            }
        }
        // Standard input through a stream buffer of its own rather than std::cin, whose
        // header would set up the standard streams and their locale at every start of
        // pkxarc (about a sixth of what testing a small archive costs).
        __gnu_cxx::stdio_filebuf<char> stdinBuf(stdin, std::ios::in);  // leaves stdin open
        std::istream stdinStream(&stdinBuf);
        std::istream& in = name == "-" ? stdinStream : file;
        std::string line, why;
        for (uint64_t n = 1; std::getline(in, line); ++n) {
            if (SummaryReadLine(reader, line, why)) continue;
            std::fprintf(stderr, "%s: %s, line %llu: %s; passed over\n", prog.c_str(),
                         platform::HostTextGlyphs(name == "-" ? "standard input" : name).c_str(),
                         static_cast<unsigned long long>(n), why.c_str());
            status = 1;
        }
    }
    const CheckSummary s = SummaryFinish(reader);
    const std::string out = json ? SummaryJsonLine(s) : SummaryText(s);
    std::printf("%s\n", out.c_str());
    return status;
}

}  // namespace zk::processor
