// Members inside an archive directory against members at the top: pkxarc extracting N small
// stored members (100,000 by default) that sit at the archive's top level, and the same
// members inside one ARC directory, each run into a fresh empty destination. The goal: the
// directory run within 1.5 times the top-level run. Whole processes, the two archives taken
// in turn, a different one first each round; medians with their spread.
//   directory_bench [--members N] [--runs N]
// ZK_PKXARC names another build to measure (the one before a change, say).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "support.h"

namespace fs = std::filesystem;
namespace bench = zk::bench;

namespace {

const std::string kPkxarc = bench::Program("ZK_PKXARC", ZK_PKXARC);

std::string Members(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%06zu.TXT", i);
        out += zk::test::ArcStored(name, "member " + std::to_string(i) + "\r\n");
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t members = bench::NumberOption<size_t>(argc, argv, "--members", 100000);
    const int runs = bench::NumberOption<int>(argc, argv, "--runs", 3);
    const fs::path dir = bench::MakeScratchDir("directory-bench");
    const std::string records = Members(members);
    const fs::path top = dir / "TOP.ARC", inside = dir / "INSIDE.ARC";
    zk::test::WriteFile(top, records + zk::test::ArcEnd());
    zk::test::WriteFile(inside, zk::test::Arc6Dir({.name = "D"}, records) + zk::test::ArcEnd());
    const fs::path archives[2] = {top, inside};
    std::vector<double> ms[2];
    bool ok = true;
    for (int round = 0; round < runs && ok; ++round) {
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2;
            const fs::path out = dir / "out";
            fs::remove_all(out);
            fs::create_directory(out);
            const bench::Ran r = bench::Run(dir, {kPkxarc, archives[which].string(), out.string()});
            const fs::path made = which == 0 ? out : out / "D";
            size_t files = 0;
            for (const auto& e : fs::directory_iterator(made)) files += e.is_regular_file();
            if (!r.ok || files != members) {
                std::fprintf(stderr, "%s: run failed (%zu of %zu files)\n",
                             archives[which].filename().c_str(), files, members);
                ok = false;
                break;
            }
            ms[which].push_back(r.seconds * 1000);
        }
    }
    fs::remove_all(dir);
    if (!ok) return 1;
    const bench::Spread t = bench::SpreadOf(ms[0]), d = bench::SpreadOf(ms[1]);
    std::printf(
        "pkxarc, %zu stored members of 15 to 20 bytes, into an empty destination, "
        "%d runs\n",
        members, runs);
    std::printf("  at the top level        %s ms\n", bench::Show(t, 0).c_str());
    std::printf("  inside one directory    %s ms\n", bench::Show(d, 0).c_str());
    const double ratio = d.median / t.median;
    std::printf("  inside / top            %.2f  (goal <= 1.50: %s)\n", ratio,
                ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
