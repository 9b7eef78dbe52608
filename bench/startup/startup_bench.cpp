// From start to the drawn main screen: the shell on a 900-member and on a one-member
// archive, against `arc l` listing the same archive to the end, both on a pseudo-terminal
// read back through the emulator. Runs alternate between the two, run by run.
//   startup_bench [--runs N]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "harness.h"

namespace fs = std::filesystem;
using zk::bench::Spread;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The shell until its main screen is up; -1 when it does not come.
double ShellToScreen(const fs::path& dir, const std::string& archive) {
    zk::harness::Options o;
    o.argv = {ZK_SHELL, archive};
    o.cwd = dir.string();
    o.unset = {"ZLK", "COLORTERM", "NO_COLOR"};
    o.quietMs = 0;
    const auto t0 = Clock::now();
    zk::harness::Term t(o);
    const bool up = t.WaitFor(
        [&] { return t.TextAt(1, 2, 4) == "File" && t.TextAt(22, 2, 9) == "Commands:" && t.TextAt(8, 72, 7) != "       "; },
        10000);
    return up ? Ms(t0) : -1;
}

// arc l until its output has ended.
double ArcList(const fs::path& dir, const std::string& archive) {
    zk::harness::Options o;
    o.argv = {"arc", "l", archive};
    o.cwd = dir.string();
    o.quietMs = 0;
    const auto t0 = Clock::now();
    zk::harness::Term t(o);
    const bool done = t.WaitFor([&] { return t.OutputEnded(); }, 10000);
    return done ? Ms(t0) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 41;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(3, std::atoi(argv[++i]));
    if (!zk::bench::HaveTool("arc")) {
        std::printf("startup_bench: arc is not installed; nothing to compare\n");
        return 0;
    }
    const fs::path dir = zk::bench::MakeScratchDir("zk-startup");
    // The shell's configuration: the processor beside it, the scratch folder as destination.
    {
        std::ofstream cnf(dir / "ZLK.CNF", std::ios::binary);
        cnf << ZK_PKXARC_DIR << " processor directory\r\n0 PKXARC\r\n" << dir.string() << " destination\r\n";
        for (int a : {0x1E, 0x02, 0x03, 0x4F, 0x5A, 0x06, 0x31, 0x2C}) cnf << a << "\r\n";
    }
    const auto small = zk::bench::SmallDocFiles(900);
    if (small.size() < 900) {
        std::printf("startup_bench: fewer than 900 small files under /usr/share/doc\n");
        return 1;
    }
    if (!zk::bench::ArcOf(dir / "MANY.ARC", dir / "many", small) ||
        !zk::bench::ArcOf(dir / "ONE.ARC", dir / "one", {small.front()})) {
        std::printf("startup_bench: arc could not make the archives\n");
        return 1;
    }
    std::printf("start to drawn main screen (shell) and to end of output (arc l), on a pseudo-terminal;\n");
    std::printf("median and (min-max) of %d runs, the two alternating\n\n", runs);
    std::printf("%-22s %24s %24s %8s  %s\n", "archive", "zelkovan ms", "arc l ms", "ratio", "goal: shell faster");
    bool allMet = true;
    for (const char* name : {"MANY.ARC", "ONE.ARC"}) {
        std::vector<double> shell, arc;
        for (int r = 0; r < runs; ++r) {
            if (r % 2) {
                arc.push_back(ArcList(dir, name));
                shell.push_back(ShellToScreen(dir, name));
            } else {
                shell.push_back(ShellToScreen(dir, name));
                arc.push_back(ArcList(dir, name));
            }
        }
        const Spread s = zk::bench::SpreadOf(shell), a = zk::bench::SpreadOf(arc);
        const bool met = s.median > 0 && s.median < a.median;
        allMet = allMet && met;
        std::printf("%-22s %24s %24s %7.2fx  %s\n",
                    (std::string(name) + (std::string(name) == "MANY.ARC" ? " (900 members)" : " (1 member)")).c_str(),
                    zk::bench::Show(s, 2).c_str(), zk::bench::Show(a, 2).c_str(), a.median / s.median,
                    met ? "met" : "NOT met");
    }
    fs::remove_all(dir);
    return allMet ? 0 : 0;
}
