#include "processor/partial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace zk::processor {

namespace {

// The one piece of the run's state outside ProcessorState: the signal handler reaches it.
struct PartialFile {
    int dirFd;
    char name[256];
    volatile sig_atomic_t have;
};
PartialFile gPartial;

void DropPartialAndDie(int sig) {
    if (gPartial.have) unlinkat(gPartial.dirFd, gPartial.name, 0);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Every catchable signal whose default action ends the process. They wait while a temporary
// file is made or given up, those a fault raises too (sent by kill they come at any moment;
// a real fault in those few lines would end the program at once, as it would anyway).
// SIGXFSZ is not among them: it is ignored, so that a file size limit fails the write
// instead. SIGPIPE is: a closed standard output ends the run quietly, as it ends cat, and
// the clean-up still comes first.
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    return set;
}

}  // namespace

void InstallPartialCleanup() {
    struct sigaction sa {};
    sa.sa_handler = DropPartialAndDie;
    sa.sa_mask = EndingSignals();  // one cleanup at a time
    for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
    // Past a file size limit a write fails with EFBIG, reported like any other write error,
    // instead of the signal ending the program with the member half written.
    signal(SIGXFSZ, SIG_IGN);
}

void HoldEndingSignals(sigset_t& old) {
    const sigset_t set = EndingSignals();
    sigprocmask(SIG_BLOCK, &set, &old);
}

void ReleaseEndingSignals(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

void SetPartial(int dirFd, const std::string& name) {
    if (name.size() >= sizeof gPartial.name) return;
    gPartial.have = 0;
    gPartial.dirFd = dirFd;
    std::memcpy(gPartial.name, name.c_str(), name.size() + 1);
    gPartial.have = 1;
}

void ClearPartial() { gPartial.have = 0; }

}  // namespace zk::processor
