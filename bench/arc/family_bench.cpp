// Speed of pkxarc's decoders for the later ARC family members (PAK's crushed and distilled,
// Unix-compress type 127) against unar (and nomarch, which decodes type 127), on archives of
// one member each made by the test encoders and the compress program; plus pkxarc's peak
// memory for a small and a large member of each method.
//   family_bench [MEGABYTES]   (size of each member, default 4)
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture_data.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    bool ok = false;
    double seconds = 0;
    long maxRssKb = 0;
};

// Runs argv in dir with output discarded; wall time and peak memory of the child.
Outcome RunIn(const std::string& dir, const std::vector<std::string>& args) {
    // Text still in the buffer would be copied into the child by fork, and the child's freopen of
    // stdout would flush it, printing it a second time.
    std::fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // _exit leaves without running the parent's exit handlers in the child. 126 and 127 follow
        // the shell's convention for a command that could not be run; here either simply makes ok
        // false.
        if (chdir(dir.c_str()) != 0) _exit(126);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        freopen("/dev/null", "r", stdin);
        // execvp wants an array of pointers ended by a null one. The pointers lead into args,
        // which stays alive until the exec replaces the process.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    // wait4 reports the usage of this one child, whereas getrusage for children would give the
    // largest peak among all of them so far. Linux counts ru_maxrss in KiB.
    wait4(pid, &status, 0, &ru);
    Outcome o;
    // The time covers fork, exec and exit as well as the decoding, so small members would mostly
    // measure process start.
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    o.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    o.maxRssKb = ru.ru_maxrss;
    return o;
}

// Compares in blocks of 1 MiB. A file that cannot be opened counts as different, which is how a
// tool that wrote nothing is caught.
bool SameFile(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::vector<char> x(1 << 20), y(1 << 20);
    for (;;) {
        fa.read(x.data(), static_cast<std::streamsize>(x.size()));
        fb.read(y.data(), static_cast<std::streamsize>(y.size()));
        // Unequal counts mean that one file ended earlier. Two zero counts mean that both ended
        // together with no difference found.
        if (fa.gcount() != fb.gcount()) return false;
        if (fa.gcount() == 0) return true;
        if (!std::equal(x.begin(), x.begin() + fa.gcount(), y.begin())) return false;
    }
}

struct Case {
    const char* label;
    int method;
    const char* kind;
    int seed;  // for type 127 the largest code width is 9 + seed % 8
};

// By the rule above, seed 43 gives type 127 a largest width of 12 bits (43 % 8 is 3) and seed 47
// gives 16 (47 % 8 is 7).
const Case kCases[] = {
    {"10 text", 10, "text", 42},   {"10 mixed", 10, "mixed", 42}, {"11 text", 11, "text", 42},
    {"11 mixed", 11, "mixed", 42}, {"127 text", 127, "text", 43}, {"127 mixed", 127, "mixed", 47},
};

// Makes dir/bench.arc: a small stored member (so that unar takes the file for an archive
// whatever the method of the next), then DATA.BIN of the case.
bool Make(const std::string& dir, const Case& c, size_t size, const std::string& archive) {
    // Each member takes five arguments: method, name, kind of data, size and seed. The leading one
    // is method 2 with 10 bytes and seed 1.
    return RunIn(dir, {ZK_FIXTURE_TOOL, "arc", archive, "2", "LEAD.TXT", "text", "10", "1",
                       std::to_string(c.method), "DATA.BIN", c.kind, std::to_string(size),
                       std::to_string(c.seed)})
        .ok;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
    const size_t size = mb << 20;
    // Fixing the threshold makes glibc map blocks of 256 KiB and more separately and give them
    // back on free. This process then stays small at each fork, which matters because on Linux a
    // child's peak memory includes what it held before exec.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (std::system(ZK_BENCH_SETUP " >/dev/null") != 0) {
        std::fprintf(stderr, "family_bench: setup failed (%s)\n", ZK_BENCH_SETUP);
        return 1;
    }
    // mkdtemp writes the chosen name over the X's, so it needs a string it can change.
    std::string tmpl = (fs::temp_directory_path() / "family-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const std::string root = tmpl;
    std::printf("member size %zu MiB; MB/s of output, best of 5 runs; ratio = pkxarc / unar\n\n",
                mb);
    std::printf("%-10s %9s %9s %9s %8s   %s\n", "method", "pkxarc", "unar", "nomarch", "ratio",
                "pkxarc max RSS");
    bool allOk = true;
    for (const Case& c : kCases) {
        const std::string dir = root + "/" + std::to_string(c.method) + c.kind;
        fs::create_directories(dir);
        const std::string input = dir + "/DATA.BIN";
        {
            // The inner block closes the file, and so flushes it, before anything compares against
            // it. Kind, size and seed must match those given to Make, or correct output would be
            // taken for wrong.
            std::ofstream f(input, std::ios::binary);
            f << zk::fixtures::FixtureData(c.kind, size, static_cast<uint32_t>(c.seed));
        }
        const std::string archive = dir + "/bench.arc";
        const std::string small = dir + "/small.arc";
        if (!Make(dir, c, size, archive) || !Make(dir, c, 64 * 1024, small)) {
            std::printf("%-10s could not make the archive\n", c.label);
            allOk = false;
            continue;
        }
        // out is the file name the tool is expected to write; nomarch's is in lower case.
        struct Peer {
            const char* name;
            std::vector<std::string> args;
            std::string out;
        };
        const std::string out = dir + "/out";
        std::vector<Peer> peers = {
            {"pkxarc", {ZK_PKXARC, archive, "DATA.BIN", out}, "DATA.BIN"},
            {"unar", {"unar", "-q", "-f", "-D", "-o", out, archive, "DATA.BIN"}, "DATA.BIN"},
            {"nomarch", {"nomarch", archive}, "data.bin"},
        };
        std::printf("%-10s", c.label);
        double ours = 0, theirs = 0;
        for (const Peer& p : peers) {
            if (std::string(p.name) == "nomarch" && c.method != 127) {
                std::printf(" %9s", "-");
                continue;
            }
            double best = 0;
            bool ok = true;
            // The first wrong output ends the runs for this tool.
            for (int run = 0; run < 5 && ok; ++run) {
                fs::remove_all(out);
                fs::create_directories(out);
                Outcome o = RunIn(out, p.args);
                // Success is judged by the extracted bytes alone, not by the exit status.
                ok = SameFile(input, out + "/" + p.out);
                // MB means a million bytes here: a 4 MiB member in 0.05 s gives 83.9 MB/s. The
                // fastest run counts.
                if (ok) best = std::max(best, static_cast<double>(size) / 1e6 / o.seconds);
            }
            fs::remove_all(out);
            if (!ok) {
                std::printf(" %9s", "fails");
                // Only a failure of pkxarc makes the program fail; a peer's is just shown in its
                // column.
                if (std::string(p.name) == "pkxarc") allOk = false;
                continue;
            }
            std::printf(" %9.1f", best);
            if (std::string(p.name) == "pkxarc") ours = best;
            if (std::string(p.name) == "unar") theirs = best;
        }
        // A ratio of speeds, so above 1 means pkxarc is faster.
        if (ours > 0 && theirs > 0) {
            std::printf(" %7.2fx", ours / theirs);
        } else {
            std::printf(" %8s", "-");
        }
        fs::create_directories(dir + "/m1");
        fs::create_directories(dir + "/m2");
        // Separate runs that name no member, each into its own directory. The two figures side by
        // side show whether memory grows with the member's size.
        const long s = RunIn(dir + "/m1", {ZK_PKXARC, small, dir + "/m1"}).maxRssKb;
        const long l = RunIn(dir + "/m2", {ZK_PKXARC, archive, dir + "/m2"}).maxRssKb;
        std::printf("   %ld KiB (64 KiB member), %ld KiB (%zu MiB)\n", s, l, mb);
        std::fflush(stdout);
        fs::remove_all(dir);
    }
    fs::remove_all(root);
    return allOk ? 0 : 1;
}
