// Speed of pkxarc's decoders for the later ARC family members (PAK's crushed and distilled,
// Unix-compress type 127) against unar (and nomarch, which decodes type 127), whole
// processes taking turns run by run, on real inputs: text from /usr/share/doc and binaries
// from /usr/bin, made into members by the test encoders and the compress program. For each
// method and input: pkxarc's speed, its ratio to the fastest peer that decodes the member
// right (medians), its instructions per output byte (callgrind), each with its goal; and
// pkxarc's peak memory for a small and the large member.
//   family_bench [--mb N] [--runs N]   (N MiB of each input, default 8; unar refuses members
//                                       over 16 MiB)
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

// pkxarc as built, or the one ZK_PKXARC names in the environment.
const std::string kPkxarc = bench::Program("ZK_PKXARC", ZK_PKXARC);

constexpr double kRatioGoal = 4;

struct Case {
    const char* label;
    int method;
    const char* input;  // "text" or "binary"
};

const Case kCases[] = {
    {"10 text", 10, "text"},     {"10 binary", 10, "binary"}, {"11 text", 11, "text"},
    {"11 binary", 11, "binary"}, {"127 text", 127, "text"},   {"127 binary", 127, "binary"},
};

const std::vector<bench::Decoder> kDecoders = {
    {"pkxarc",
     [](const std::string& a, const std::string& o) {
         return std::vector<std::string>{kPkxarc, a, "DATA.BIN", o};
     }},
    {"unar",
     [](const std::string& a, const std::string& o) {
         return std::vector<std::string>{"unar", "-q", "-f", "-D", "-o", o, a, "DATA.BIN"};
     }},
    {"nomarch",
     [](const std::string& a, const std::string&) {
         return std::vector<std::string>{"nomarch", a};
     },
     true},
};

// Makes archive: a small stored member first (so that unar takes the file for an archive
// whatever the method of the next), then DATA.BIN made of `input` by the case's method.
bool Make(const fs::path& dir, const Case& c, const fs::path& input, const fs::path& archive) {
    bench::WriteFile(dir / "LEAD.TXT", "lead text\n");
    return bench::Run(dir, {ZK_FIXTURE_TOOL, "files", archive.string(), "2", "LEAD.TXT",
                            (dir / "LEAD.TXT").string(), std::to_string(c.method), "DATA.BIN",
                            input.string()})
        .ok;
}

// Peak memory of pkxarc extracting archive into a fresh directory, in KiB.
long PeakKb(const fs::path& dir, const fs::path& archive) {
    const fs::path out = dir / "m";
    fs::remove_all(out);
    fs::create_directories(out);
    return bench::PeakKiB(ZK_PEAK_RSS, out, {kPkxarc, archive.string(), out.string()});
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mb = bench::NumberOption<size_t>(argc, argv, "--mb", 8, 1);
    const int runs = bench::NumberOption<int>(argc, argv, "--runs", 7, 3);
    if (std::system(ZK_BENCH_SETUP " >/dev/null") != 0) {
        std::fprintf(stderr, "family_bench: setup failed (%s)\n", ZK_BENCH_SETUP);
        return 1;
    }
    const fs::path root = bench::MakeScratchDir("zk-family-bench");
    const size_t size = mb << 20;
    const fs::path inputs = root / "in";
    fs::create_directories(inputs);
    bench::WriteFile(inputs / "text", bench::DocText(size));
    bench::WriteFile(inputs / "binary", bench::Binaries(size));
    bench::WriteFile(inputs / "small-text", bench::DocText(64 * 1024));
    bench::WriteFile(inputs / "small-binary", bench::Binaries(64 * 1024));
    const bool callgrind = bench::HaveTool("valgrind");

    bench::PrintLegend(runs, kRatioGoal, callgrind, "; type 127 with codes up to 16 bits");
    std::printf("%-15s %5s %20s %7s %20s %20s %12s %7s %s\n", "method", "MiB", "pkxarc", "MB/s",
                "unar", "nomarch", "x best", "Ir/B", "pkxarc peak memory");
    bool allOk = true;
    for (const Case& c : kCases) {
        const fs::path dir = root / (std::to_string(c.method) + c.input);
        fs::create_directories(dir);
        const fs::path input = dir / "DATA.BIN", archive = dir / "bench.arc",
                       small = dir / "small.arc";
        fs::copy_file(inputs / c.input, input);
        if (!Make(dir, c, input, archive) ||
            !Make(dir, c, inputs / ("small-" + std::string(c.input)), small)) {
            std::printf("%-15s could not make the archive\n", c.label);
            allOk = false;
            continue;
        }
        const std::string want = bench::ReadFile(input);
        const bench::Race race =
            bench::RaceDecoders(dir, archive, "DATA.BIN", want, kDecoders, runs);
        if (!race.right[0]) allOk = false;
        const double ir =
            callgrind ? bench::InstructionsPerByte(dir, kPkxarc, archive, want.size()) : -1;
        bench::PrintRow(c.label, want.size(), race, kDecoders.size() - 1, kRatioGoal, ir, 0);
        std::printf("   %ld KiB (64 KiB member), %ld KiB (%zu MiB)\n", PeakKb(dir, small),
                    PeakKb(dir, archive), mb);
        std::fflush(stdout);
        fs::remove_all(dir);
    }
    fs::remove_all(root);
    return allOk ? 0 : 1;
}
