#include "processor/destination_lister.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include "processor/extraction_report.h"
#include "processor/member_path.h"
#include "processor/place_files.h"

namespace zk::processor {

namespace {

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

}  // namespace

// A member that does not decode is not deferred: it is decoded again, and reported, the
// ordinary way.
bool DeferMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h) {
    if (s.mode != Mode::Extract || !h.dirs.empty() || arc::IsInfoItem(h) || arc::IsDirectory(h) ||
        !arc::MethodKnown(h.method) || !PlainPath(h))
        return false;
    if (!StartLister(s) || s.listed.load(std::memory_order_acquire) ||
        h.origSize > kMaxPendingBytes - s.pendingBytes)
        return false;
    Pending p{h, {}};
    p.data.reserve(h.origSize);
    if (arc::DecodeMember(s.decoder, w, h, arc::WriteToVector, &p.data).result !=
        arc::DecodeResult::Ok)
        return false;
    s.pendingBytes += h.origSize;
    s.pending.push_back(std::move(p));
    return true;
}

void Settle(ProcessorState& s, const arc::ArchiveWalk& w) {
    if (!s.listerRuns) return;
    pthread_join(s.lister, nullptr);
    s.listerRuns = false;
    std::vector<Pending> pending;
    pending.swap(s.pending);
    for (const Pending& p : pending) ExtractAndReport(s, w, p.h, &p.data);
    s.pendingBytes = 0;
}

}  // namespace zk::processor
