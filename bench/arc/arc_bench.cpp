// Extraction speed of pkxarc against Debian's arc, nomarch and unar, method by method, on
// archives made here from generated data; plus memory for a small and a large member and the
// stored method against cat.
//   arc_bench [MEGABYTES]   (size of each member, default 12; unar refuses members over 16 MiB)
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        freopen("/dev/null", "r", stdin);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    o.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    o.maxRssKb = ru.ru_maxrss;
    return o;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::vector<char> x(1 << 20), y(1 << 20);
    for (;;) {
        fa.read(x.data(), static_cast<std::streamsize>(x.size()));
        fb.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (fa.gcount() != fb.gcount()) return false;
        if (fa.gcount() == 0) return true;
        if (!std::equal(x.begin(), x.begin() + fa.gcount(), y.begin())) return false;
    }
}

struct Tool {
    const char* name;
    std::vector<std::string> (*args)(const std::string& archive, const std::string& out);
    std::string (*outName)(const std::string& member);
};

std::string Same(const std::string& m) { return m; }
std::string Lower(const std::string& m) {
    std::string s = m;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const Tool kTools[] = {
    {"pkxarc", [](const std::string& a, const std::string& o) { return std::vector<std::string>{ZK_PKXARC, a, o}; }, Same},
    {"arc", [](const std::string& a, const std::string&) { return std::vector<std::string>{"arc", "x", a}; }, Same},
    {"nomarch", [](const std::string& a, const std::string&) { return std::vector<std::string>{"nomarch", a}; }, Lower},
    {"unar", [](const std::string& a, const std::string& o) { return std::vector<std::string>{"unar", "-q", "-f", "-D", "-o", o, a}; }, Same},
};

struct Case {
    const char* label;
    int method;
    const char* kind;
    // arc's command letters, or "own" for fixture_tool: arc cannot write 5, 6 and 7, and it
    // squeezes large run-length data rather than packing it.
    const char* maker;
};

const Case kCases[] = {
    {"2 stored", 2, "text", "as"},   {"3 packed", 3, "runs", "own"},      {"4 squeezed", 4, "hex", "a"},
    {"5 crunched", 5, "text", "own"}, {"6 crunched", 6, "text", "own"}, {"7 crunched", 7, "text", "own"},
    {"8 text", 8, "text", "a"},      {"8 binary", 8, "mixed", "a"},     {"9 squashed", 9, "text", "aq"},
};

int MethodOf(const std::string& archive) {
    std::ifstream f(archive, std::ios::binary);
    char h[2] = {};
    f.read(h, 2);
    return h[0] == 0x1A ? static_cast<unsigned char>(h[1]) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 12;
    const size_t size = mb << 20;
    // A child's peak memory counts the pages it had when forked, so this process must not keep
    // freed data: a fixed threshold keeps large buffers out of the heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (std::system(ZK_BENCH_SETUP " >/dev/null") != 0) {
        std::fprintf(stderr, "arc_bench: setup failed (%s)\n", ZK_BENCH_SETUP);
        return 1;
    }
    std::string tmpl = (fs::temp_directory_path() / "arc-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const std::string root = tmpl;
    std::printf("member size %zu MiB; MB/s of output, best of 5 runs; ratio = pkxarc / fastest peer\n\n", mb);
    std::printf("%-12s %9s %9s %9s %9s %8s\n", "method", "pkxarc", "arc", "nomarch", "unar", "ratio");

    bool allOk = true;
    for (const Case& c : kCases) {
        const std::string dir = root + "/" + std::to_string(c.method) + c.kind;
        fs::create_directories(dir + "/in");
        const std::string member = "DATA.BIN";
        const std::string input = dir + "/in/" + member;
        {
            std::ofstream f(input, std::ios::binary);
            f << zk::fixtures::FixtureData(c.kind, size, 42);
        }
        const std::string archive = dir + "/bench.arc";
        Outcome made;
        if (std::string(c.maker) == "own") {
            made = RunIn(dir, {ZK_FIXTURE_TOOL, "arc", archive, std::to_string(c.method), member, c.kind,
                               std::to_string(size), "42"});
        } else {
            made = RunIn(dir + "/in", {"arc", c.maker, archive, member});
        }
        if (!made.ok || MethodOf(archive) != c.method) {
            std::printf("%-12s could not make the archive (method %d)\n", c.label, MethodOf(archive));
            allOk = false;
            continue;
        }
        std::printf("%-12s", c.label);
        double ours = 0, bestPeer = 0;
        for (const Tool& t : kTools) {
            const std::string out = dir + "/out-" + t.name;
            double best = 0;
            bool ok = true;
            for (int run = 0; run < 5 && ok; ++run) {
                fs::remove_all(out);
                fs::create_directories(out);
                Outcome o = RunIn(out, t.args(archive, out));
                ok = SameFile(input, out + "/" + t.outName(member));
                if (ok) best = std::max(best, static_cast<double>(size) / 1e6 / o.seconds);
            }
            fs::remove_all(out);
            if (!ok) {
                std::printf(" %9s", "fails");
                continue;
            }
            std::printf(" %9.1f", best);
            if (std::string(t.name) == "pkxarc") ours = best;
            else bestPeer = std::max(bestPeer, best);
        }
        if (ours > 0 && bestPeer > 0) std::printf(" %7.2fx", ours / bestPeer);
        std::printf("\n");
        std::fflush(stdout);
        if (c.method == 2) {
            // The stored method against cat copying the same bytes, on a member 8 times larger
            // so that the times are long enough to compare.
            const std::string bigIn = dir + "/big/" + member;
            fs::create_directories(dir + "/big");
            {
                std::ofstream f(bigIn, std::ios::binary);
                const std::string chunk = zk::fixtures::FixtureData(c.kind, size, 43);
                for (int i = 0; i < 8; ++i) f << chunk;
            }
            const std::string big = dir + "/big.arc";
            RunIn(dir + "/big", {"arc", "as", big, member});
            const std::string out = dir + "/out-cat";
            double catBest = 1e9, oursBest = 1e9;
            for (int run = 0; run < 5; ++run) {
                fs::remove_all(out);
                fs::create_directories(out);
                catBest = std::min(catBest, RunIn(out, {"sh", "-c", "cat '" + bigIn + "' > DATA.BIN"}).seconds);
                fs::remove_all(out);
                fs::create_directories(out);
                oursBest = std::min(oursBest, RunIn(out, {ZK_PKXARC, big, out}).seconds);
            }
            fs::create_directories(dir + "/m");
            const long rss = RunIn(dir + "/m", {ZK_PKXARC, big, dir + "/m"}).maxRssKb;
            fs::remove_all(out);
            std::printf("%-12s max RSS %ld KiB for a %zu MiB member\n", "  memory", rss, 8 * mb);
            std::printf("%-12s %zu MiB: cat %.3f s, pkxarc %.3f s: %.2fx the time of cat\n", "  vs cat", 8 * mb,
                        catBest, oursBest, oursBest / catBest);
        }
        if (c.method == 8 && std::string(c.kind) == "text") {
            // Peak memory for a small and a large member of the same kind.
            const std::string small = dir + "/small.arc";
            fs::create_directories(dir + "/small");
            {
                std::ofstream f(dir + "/small/" + member, std::ios::binary);
                f << zk::fixtures::FixtureData(c.kind, 2048, 42);
            }
            RunIn(dir + "/small", {"arc", "a", small, member});
            fs::create_directories(dir + "/m1");
            fs::create_directories(dir + "/m2");
            Outcome s = RunIn(dir + "/m1", {ZK_PKXARC, small, dir + "/m1"});
            Outcome l = RunIn(dir + "/m2", {ZK_PKXARC, archive, dir + "/m2"});
            std::printf("%-12s max RSS %ld KiB for a 2 KiB member, %ld KiB for a %zu MiB member\n", "  memory",
                        s.maxRssKb, l.maxRssKb, mb);
        }
        fs::remove_all(dir);
    }
    fs::remove_all(root);
    return allOk ? 0 : 1;
}
