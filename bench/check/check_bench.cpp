// Checking a collection: pkxarc --check on 2,000 small archives made by Debian's arc, in
// archives per second for N = 1, 2, 4, ... worker threads up to the processors, beside the
// peers run the usual way (one process per archive, xargs -P on every processor): arc t,
// nomarch -t, lsar -t, and pkxarc -t itself. Then the peak memory of one --check --json run
// over 1,000 and over 100,000 archives (hard links to the same few files), which should be
// the same.
//   check_bench [--archives N] [--runs N] [--many N]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"

namespace fs = std::filesystem;
namespace bench = zk::bench;

namespace {

const std::string kPkxarc = bench::Program("ZK_PKXARC", ZK_PKXARC);

unsigned Processors() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

// Distinct small archives of a few documentation files each, made by arc.
std::vector<fs::path> MakeSamples(const fs::path& dir, size_t count) {
    const std::vector<fs::path> docs = bench::SmallDocFiles(count * 4);
    std::vector<fs::path> samples;
    for (size_t i = 0; i + 4 <= docs.size() && samples.size() < count; i += 4) {
        const fs::path a = dir / ("SAMPLE" + std::to_string(samples.size()) + ".ARC");
        if (!bench::ArcOf(a, dir / "staging", {docs.begin() + i, docs.begin() + i + 4})) break;
        samples.push_back(a);
    }
    fs::remove_all(dir / "staging");
    return samples;
}

// n archives in tree, spread over folders of 500, copies (or hard links) of the samples.
void Populate(const fs::path& tree, const std::vector<fs::path>& samples, size_t n, bool link) {
    fs::remove_all(tree);
    for (size_t i = 0; i < n; ++i) {
        const fs::path folder = tree / ("D" + std::to_string(i / 500));
        if (i % 500 == 0) fs::create_directories(folder);
        char name[32];
        std::snprintf(name, sizeof name, "A%06zu.ARC", i);
        if (link)
            fs::create_hard_link(samples[i % samples.size()], folder / name);
        else
            fs::copy_file(samples[i % samples.size()], folder / name);
    }
}

struct Timed {
    double wall = -1;  // seconds, the median of the runs
    double cpu = -1;   // user and system seconds of that run
};

// Runs the command runs times (output discarded): the median wall time and the processor
// time beside it; -1 when a run fails. On a loaded machine the wall times of many threads
// say little, the processor time still says how much work the run made.
Timed Time(const fs::path& cwd, const std::vector<std::string>& args, int runs) {
    std::vector<std::pair<double, double>> t;
    for (int i = 0; i < runs; ++i) {
        const bench::Ran r = bench::Run(cwd, args);
        if (!r.ok) return {};
        t.emplace_back(r.seconds, r.cpu);
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2].first, t[t.size() / 2].second};
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

int main(int argc, char** argv) {
    const size_t archives = bench::NumberOption<size_t>(argc, argv, "--archives", 2000);
    const size_t many = bench::NumberOption<size_t>(argc, argv, "--many", 100000);
    const int runs = bench::NumberOption<int>(argc, argv, "--runs", 3);
    if (!bench::HaveTool("arc")) {
        std::printf("check_bench: Debian's arc is needed to make the archives\n");
        return 1;
    }
    const fs::path dir = bench::MakeScratchDir("check-bench");
    const std::vector<fs::path> samples = MakeSamples(dir, 20);
    if (samples.empty()) {
        std::printf("check_bench: could not make sample archives\n");
        return 1;
    }
    const fs::path tree = dir / "tree";
    Populate(tree, samples, archives, false);
    const unsigned cpus = Processors();
    std::printf(
        "%zu archives of 4 small files each (%zu distinct), %u processors, median of %d "
        "runs\n\n",
        archives, samples.size(), cpus, runs);

    // x N=1: the measured speed-up. If free: the speed-up the processor time allows, N times
    // the processor time at N = 1 over that at N (what the run gives on an idle machine).
    std::printf("%-28s %9s %9s %11s %7s %8s %6s\n", "", "seconds", "cpu s", "archives/s", "x N=1",
                "if free", "goal");
    double one = -1, oneCpu = -1, best = -1;
    std::vector<unsigned> ns;
    for (unsigned n = 1; n < cpus; n *= 2) ns.push_back(n);
    ns.push_back(cpus);
    for (const unsigned n : ns) {
        const Timed t =
            Time(dir, {kPkxarc, "--check", "-j", std::to_string(n), tree.string()}, runs);
        const double rate = t.wall > 0 ? archives / t.wall : -1;
        if (n == 1) {
            one = rate;
            oneCpu = t.cpu;
        }
        best = std::max(best, rate);
        const double bound = oneCpu > 0 && t.cpu > 0 ? n * oneCpu / t.cpu : -1;
        char label[64];
        std::snprintf(label, sizeof label, "pkxarc --check -j %u", n);
        std::printf("%-28s %9.3f %9.3f %11.0f %7.2f %8.2f %6.2f\n", label, t.wall, t.cpu, rate,
                    one > 0 ? rate / one : -1.0, bound, 0.6 * n);
    }
    std::printf("\none process per archive, xargs -P %u:\n", cpus);
    struct Peer {
        const char* name;
        const char* tool;
        std::string command;
    };
    const std::vector<Peer> peers = {
        {"arc t", "arc", "arc t"},
        {"nomarch -t", "nomarch", "nomarch -t"},
        {"lsar -t", "lsar", "lsar -t"},
        {"pkxarc -t", nullptr, kPkxarc + " -t"},
    };
    double bestPeer = -1;
    std::string bestName;
    for (const Peer& p : peers) {
        if (p.tool && !bench::HaveTool(p.tool)) {
            std::printf("%-28s not installed\n", p.name);
            continue;
        }
        // One process per archive; a shell per 16 of them runs them in turn, so that a peer
        // that crashes (lsar does, on good archives) does not stop xargs.
        const std::string cmd = "find " + Quoted(tree.string()) +
                                " -type f -print0 | xargs -0 -n 16 -P " + std::to_string(cpus) +
                                " sh -c 'for a; do " + p.command +
                                " \"$a\" >/dev/null 2>&1; done' _; true";
        const Timed t = Time(dir, {"/bin/sh", "-c", cmd}, runs);
        const double rate = t.wall > 0 ? archives / t.wall : -1;
        std::printf("%-28s %9.3f %9.3f %11.0f\n", p.name, t.wall, t.cpu, rate);
        if (p.tool && rate > bestPeer) {
            bestPeer = rate;
            bestName = p.name;
        }
    }
    if (bestPeer > 0 && best > 0)
        std::printf("\npkxarc --check (best N) against the best peer (%s): %.1fx (goal 5x)\n",
                    bestName.c_str(), best / bestPeer);

    std::printf(
        "\npeak memory of pkxarc --check --json -j %u (output to /dev/null), median of 3:\n", cpus);
    long peaks[2] = {-1, -1};
    const size_t counts[2] = {1000, many};
    for (int i = 0; i < 2; ++i) {
        Populate(tree, samples, counts[i], true);
        // The median of three runs: how many workers are busy at the same moment, each with
        // its decoder's tables, varies from run to run.
        std::vector<long> kib;
        for (int run = 0; run < 3; ++run)
            kib.push_back(bench::PeakKiB(
                ZK_PEAK_RSS, dir,
                {kPkxarc, "--check", "--json", "-j", std::to_string(cpus), tree.string()}));
        std::sort(kib.begin(), kib.end());
        peaks[i] = kib[1];
        std::printf("  %7zu archives: %6ld KiB\n", counts[i], peaks[i]);
    }
    if (peaks[0] > 0 && peaks[1] > 0)
        std::printf("  %zu against 1000: %+.1f%% (goal: within 10%%)\n", many,
                    100.0 * (peaks[1] - peaks[0]) / peaks[0]);
    fs::remove_all(dir);
    return 0;
}
