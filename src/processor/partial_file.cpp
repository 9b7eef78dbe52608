#include "processor/partial_file.h"

#include <unistd.h>

#include <cstring>

namespace zk::processor {

namespace {

// The one piece of the run's state outside ProcessorState: the signal handler reaches it.
struct PartialFile {
    char path[4096];
    volatile sig_atomic_t have;
};
PartialFile gPartial;

void DropPartialAndDie(int sig) {
    if (gPartial.have) unlink(gPartial.path);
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

void SetPartial(const std::string& path) {
    if (path.size() >= sizeof gPartial.path) return;
    gPartial.have = 0;
    std::memcpy(gPartial.path, path.c_str(), path.size() + 1);
    gPartial.have = 1;
}

void ClearPartial() { gPartial.have = 0; }

}  // namespace zk::processor
