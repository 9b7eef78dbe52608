// Extraction as the user waits for it: whole processes of pkxarc against Debian's arc,
// nomarch and unar, taking turns run by run, on real inputs: text from /usr/share/doc,
// binaries from /usr/bin, and base64 of the compressed files there (which arc squeezes).
// Methods arc writes are made by arc; 1, 3, 4, 5, 6 and 7 by the project's fixture encoder
// from the same files. For each method and input: pkxarc's speed, its ratio to the fastest
// peer that decodes the member right (medians), and its instructions per output byte
// (callgrind, where valgrind is installed), each with its goal. Also: the stored method
// against cp, peak memory, and 900 small members against arc x and cp -r, into an empty
// directory and into one that holds 9,000 files; one pkxarc -t on a one-member archive
// against arc t; with --big, one member of that size.
//   arc_bench [--mb N] [--runs N] [--big MB]   (N MiB of each input, default 8; unar refuses
//                                               members over 16 MiB)
#include <sys/stat.h>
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

// pkxarc as built, or the one ZK_PKXARC names in the environment.
const std::string kPkxarc = bench::Program("ZK_PKXARC", ZK_PKXARC);

// Order matters here: main reads entry 0 as pkxarc and takes the other entries as its peers, so a
// new peer goes after the first entry. The output directory is handed over by argument to pkxarc
// and unar alone; the arc and nomarch lambdas leave that parameter unused.
const std::vector<bench::Decoder> kDecoders = {
    {"pkxarc",
     [](const std::string& a, const std::string& o) {
         return std::vector<std::string>{kPkxarc, a, o};
     }},
    {"arc",
     [](const std::string& a, const std::string&) {
         return std::vector<std::string>{"arc", "x", a};
     }},
    {"nomarch",
     [](const std::string& a, const std::string&) {
         return std::vector<std::string>{"nomarch", a};
     },
     true},
    {"unar",
     [](const std::string& a, const std::string& o) {
         return std::vector<std::string>{"unar", "-q", "-f", "-D", "-o", o, a};
     }},
};

// One row of the results table. The maker has to yield an archive whose first member really has
// this method, since main compares the two and skips the row when they differ.
struct Case {
    const char* label;
    int method;
    const char* input;  // "text", "binary" or "base64"
    const char* maker;  // arc's command letters, or "own" for the fixture encoder
    double instrGoal;   // instructions per output byte at most; 0: no goal
};

constexpr double kRatioGoal = 4;  // at least this many times the fastest peer
// In instructions per output byte. The legend prints this value cast to int, so a fraction would
// be lost there: 12.5 would show as 12.
constexpr double kLzwGoal = 12;

// Rows made with "own" get the method they ask for by number. Rows made by arc rest on what arc
// chooses for that input, so a different choice drops the row from the results and does not
// mislabel it.
const Case kCases[] = {
    {"1 text", 1, "text", "own", 0},
    {"1 binary", 1, "binary", "own", 0},
    {"2 text", 2, "text", "as", 0},
    {"2 binary", 2, "binary", "as", 0},
    {"3 text", 3, "text", "own", 0},
    {"3 binary", 3, "binary", "own", 0},
    {"4 text", 4, "text", "own", 0},
    {"4 binary", 4, "binary", "own", 0},
    {"4 base64 (arc)", 4, "base64", "a", 0},
    {"5 text", 5, "text", "own", kLzwGoal},
    {"5 binary", 5, "binary", "own", kLzwGoal},
    {"6 text", 6, "text", "own", kLzwGoal},
    {"6 binary", 6, "binary", "own", kLzwGoal},
    {"7 text", 7, "text", "own", kLzwGoal},
    {"7 binary", 7, "binary", "own", kLzwGoal},
    {"8 text", 8, "text", "a", kLzwGoal},
    {"8 binary", 8, "binary", "a", kLzwGoal},
    {"9 text", 9, "text", "aq", kLzwGoal},
    {"9 binary", 9, "binary", "aq", kLzwGoal},
};

// Method number of the first member, or -1 if the file has fewer than two bytes or does not begin
// with the header marker 0x1A. The cast to unsigned keeps the result within 0 to 255, so a method
// byte of 0x80 or more cannot be confused with the -1.
int MethodOf(const fs::path& archive) {
    const std::string h = bench::ReadFile(archive).substr(0, 2);
    return h.size() == 2 && h[0] == 0x1A ? static_cast<unsigned char>(h[1]) : -1;
}

// Leaves d existing and empty, whatever it held before. A d that does not exist yet is no error,
// while a real failure throws, because the overloads without an error_code are used.
void Fresh(const fs::path& d) {
    fs::remove_all(d);
    fs::create_directories(d);
}

const char* Met(bool ok) { return ok ? "met" : "NOT met"; }

// Base64 of the compressed files under /usr/share/doc, in lines of 76.
std::string Base64OfCompressed(size_t bytes) {
    std::string raw;
    std::vector<fs::path> gz;
    std::error_code ec;
    // A failure to open or advance ends the walk with the files found so far. An error from
    // is_regular_file just passes over that entry, because increment sets ec anew before the loop
    // tests it.
    for (auto it = fs::recursive_directory_iterator(
             "/usr/share/doc", fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".gz" && it->is_regular_file(ec)) gz.push_back(it->path());
    // Directory order is unspecified; sorting makes the same set of files give the same input on
    // each run.
    std::sort(gz.begin(), gz.end());
    for (const fs::path& f : gz) {
        // Three raw bytes become four digits, so 6,291,456 raw bytes are enough for 8 MiB of
        // output. Line breaks are not counted, which merely reads a little more than needed.
        if (raw.size() * 4 / 3 >= bytes) break;
        raw += bench::ReadFile(f);
    }
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t col = 0;
    // Takes whole groups of three only: one or two bytes left at the end are dropped, so no
    // padding is ever written.
    for (size_t i = 0; i + 2 < raw.size() && out.size() < bytes; i += 3) {
        // Without the casts a byte of 0x80 or more could be sign-extended and overwrite the bits
        // of its neighbours.
        const unsigned v = static_cast<unsigned char>(raw[i]) << 16 |
                           static_cast<unsigned char>(raw[i + 1]) << 8 |
                           static_cast<unsigned char>(raw[i + 2]);
        // Cuts the 24 bits into four digits, highest first: the bytes 4D 61 6E give 19, 22, 5 and
        // 46, written "TWFu".
        for (int k = 18; k >= 0; k -= 6) out += kDigits[(v >> k) & 63];
        if ((col += 4) == 76) {
            out += '\n';
            col = 0;
        }
    }
    // The last group can run past the limit, so the end is cut off. The min keeps resize from
    // padding with zero bytes when there was too little input.
    out.resize(std::min(out.size(), bytes));
    return out;
}

// One member of `mb` MiB (text and binaries, repeated), made by arc a: pkxarc against arc x,
// and pkxarc's peak memory.
void BigMember(const fs::path& root, size_t mb, const std::string& text,
               const std::string& binary) {
    const fs::path dir = root / "big";
    Fresh(dir);
    const fs::path input = dir / "DATA.BIN";
    {
        std::FILE* f = std::fopen(input.c_str(), "wb");
        if (!f) return;
        const std::string piece = text + binary;
        // Repeats the piece and cuts the last copy to fit: with a 16 MiB piece, a 20 MiB member is
        // one whole copy and then the first 4 MiB.
        for (size_t left = mb << 20; left > 0;) {
            const size_t n = std::min(left, piece.size());
            std::fwrite(piece.data(), 1, n, f);
            left -= n;
        }
        std::fclose(f);
    }
    const fs::path archive = dir / "big.arc";
    // The member is given by its bare name, so the command has to run in dir. On failure the
    // directory stays behind until main removes the whole scratch tree.
    if (!bench::Run(dir, {"arc", "a", archive.string(), "DATA.BIN"}).ok) {
        std::printf("\n%zu MiB member: could not make the archive\n", mb);
        return;
    }
    fs::remove(input);
    std::vector<double> ours, arcs;
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 2; ++k) {
            // Swaps the order each round (pkxarc first, then arc first, then pkxarc first), so
            // that neither tool always runs straight after the other.
            const bool mine = (k + r) % 2 == 0;
            const fs::path out = dir / "out";
            // Emptied before each run, so that neither tool meets files left by the one before;
            // this happens outside the timed process.
            Fresh(out);
            // A failed run is recorded as -1 and not left out, so each list holds one entry per
            // round.
            const bench::Ran x =
                bench::Run(out, mine ? std::vector<std::string>{kPkxarc, archive.string(), "."}
                                     : std::vector<std::string>{"arc", "x", archive.string()});
            (mine ? ours : arcs).push_back(x.ok ? x.seconds * 1e3 : -1);
        }
    }
    Fresh(dir / "m");
    // Memory is measured in a run of its own, which keeps the measuring program out of the times
    // above.
    const long peak =
        bench::PeakKiB(ZK_PEAK_RSS, dir / "m", {kPkxarc, archive.string(), (dir / "m").string()});
    const bench::Spread a = bench::SpreadOf(ours), b = bench::SpreadOf(arcs);
    std::printf("\none member of %zu MiB (method %d, by arc a), ms, median of 3:\n", mb,
                MethodOf(archive));
    std::printf("  pkxarc %s, arc x %s: %.2fx faster; peak memory of pkxarc %ld KiB\n",
                bench::Show(a, 0).c_str(), bench::Show(b, 0).c_str(), b.median / a.median, peak);
    fs::remove_all(dir);
}

// One pkxarc -t on a one-member archive against arc t: the processor time of whole
// processes (median of interleaved runs), their minor page faults and, where valgrind is
// installed, their instructions.
void OneMemberTest(const fs::path& dir, const fs::path& file, int runs) {
    const fs::path one = dir / "ONE.ARC";
    if (!bench::ArcOf(one, dir / "one", {file})) {
        std::printf("\none-member archive: could not make it\n");
        return;
    }
    // The index is shared by ways, cpu and faults: 0 is pkxarc, 1 is arc.
    const std::vector<std::vector<std::string>> ways = {{kPkxarc, "-t", one.string()},
                                                        {"arc", "t", one.string()}};
    std::vector<double> cpu[2], faults[2];
    // A single run on one small member is very short, hence 20 times the usual count: 140 runs of
    // each with the default of 7.
    for (int r = 0; r < 20 * runs; ++r)
        for (size_t k = 0; k < 2; ++k) {
            // Even rounds start with pkxarc, odd ones with arc.
            const size_t i = (k + static_cast<size_t>(r)) % 2;
            const bench::Ran x = bench::Run(dir, ways[i]);
            cpu[i].push_back(x.ok ? x.cpu * 1e3 : -1);
            faults[i].push_back(x.ok ? static_cast<double>(x.minorFaults) : -1);
        }
    // Here less is better and pkxarc is on top of the fraction: 1.4 ms against 2.0 ms is 0.70x,
    // which just meets the goal.
    const bench::Spread a = bench::SpreadOf(cpu[0]), b = bench::SpreadOf(cpu[1]);
    std::printf("\none member, pkxarc -t against arc t, %d runs each, taking turns:\n", 20 * runs);
    std::printf("  processor time, ms: pkxarc %s, arc t %s: %.2fx (goal: 0.70x or less: %s)\n",
                bench::Show(a, 3).c_str(), bench::Show(b, 3).c_str(), a.median / b.median,
                Met(a.median <= 0.7 * b.median));
    std::printf("  minor page faults: pkxarc %.0f, arc t %.0f\n", bench::SpreadOf(faults[0]).median,
                bench::SpreadOf(faults[1]).median);
    // The line is printed only if both counts are positive, which also keeps the ratio from
    // dividing by zero.
    const double ia = bench::Instructions(dir, ways[0]), ib = bench::Instructions(dir, ways[1]);
    if (ia > 0 && ib > 0)
        std::printf("  instructions (callgrind): pkxarc %.0f K, arc t %.0f K: %.2fx\n", ia / 1e3,
                    ib / 1e3, ia / ib);
}

}  // namespace

// Prepares the inputs once, then runs the method table, the small-member tests and, if asked for,
// the big member. Missed goals and skipped rows show only in the printed text and leave the exit
// status at 0; a failed setup or a missing 900-member archive gives 1.
int main(int argc, char** argv) {
    const size_t mb = bench::NumberOption<size_t>(argc, argv, "--mb", 8, 1);
    const int runs = bench::NumberOption<int>(argc, argv, "--runs", 7, 3);
    const size_t bigMb = bench::NumberOption<size_t>(argc, argv, "--big", 0);
    // ZK_BENCH_SETUP must be a string literal, as it is joined to the redirection at compile time.
    // This runs before the scratch directory is made, so the early return has nothing to remove.
    if (std::system(ZK_BENCH_SETUP " >/dev/null") != 0) {
        std::fprintf(stderr, "arc_bench: setup failed (%s)\n", ZK_BENCH_SETUP);
        return 1;
    }
    const fs::path root = bench::MakeScratchDir("zk-arc-bench");
    const size_t size = mb << 20;
    const fs::path inputs = root / "in";
    fs::create_directories(inputs);
    bench::WriteFile(inputs / "text", bench::DocText(size));
    bench::WriteFile(inputs / "binary", bench::Binaries(size));
    bench::WriteFile(inputs / "base64", Base64OfCompressed(size));
    const bool callgrind = bench::HaveTool("valgrind");

    bench::PrintLegend(
        runs, kRatioGoal, callgrind,
        " (goal: " + std::to_string(static_cast<int>(kLzwGoal)) + " or fewer for methods 5 to 9)");
    std::printf("%-15s %5s %20s %7s %20s %20s %20s %12s %11s %s\n", "method", "MiB", "pkxarc",
                "MB/s", "arc", "nomarch", "unar", "x best", "", "Ir/B (goal)");

    for (const Case& c : kCases) {
        const fs::path dir = root / (std::to_string(c.method) + c.input);
        Fresh(dir);
        const std::string member = "DATA.BIN";
        const fs::path input = dir / member;
        fs::copy_file(inputs / c.input, input);
        const fs::path archive = dir / "bench.arc";
        // Neither command's result is looked at; the check of the archive's method below decides
        // whether the row can go on.
        if (std::string(c.maker) == "own") {
            bench::Run(dir, {ZK_FIXTURE_TOOL, "files", archive.string(), std::to_string(c.method),
                             member, input.string()});
        } else {
            bench::Run(dir, {"arc", c.maker, archive.string(), member});
        }
        if (MethodOf(archive) != c.method) {
            std::printf("%-15s could not make the archive (got method %d)\n", c.label,
                        MethodOf(archive));
            continue;
        }
        const std::string want = bench::ReadFile(input);
        const double mib = static_cast<double>(want.size()) / (1 << 20);
        const bool stored = c.method == 2;
        // A copy, so that cp can join for one row without staying in the shared list.
        std::vector<bench::Decoder> decoders = kDecoders;
        if (stored)  // cp of the same bytes, beside the stored method; not a peer
            decoders.push_back(
                {"cp",
                 [&](const std::string&, const std::string& o) {
                     return std::vector<std::string>{"cp", input.string(), o + "/" + member};
                 },
                 false, false});
        const bench::Race race = bench::RaceDecoders(dir, archive, member, want, decoders, runs);
        const double ours = race.ms[0].median;
        const double ir =
            callgrind ? bench::InstructionsPerByte(dir, kPkxarc, archive, want.size()) : -1;
        // The peer count comes from kDecoders, not from the local list, so cp is left out of the
        // ratio to the fastest peer.
        bench::PrintRow(c.label, want.size(), race, kDecoders.size() - 1, kRatioGoal, ir,
                        c.instrGoal);
        std::printf("\n");
        if (stored) {
            // cp was added last, so its times are the last entry.
            const bench::Spread cp = race.ms.back();
            std::printf(
                "%-15s cp of the same file %s ms; pkxarc takes %.2fx the time of cp (goal: 1.5x or "
                "less: %s)\n",
                "  vs cp", bench::Show(cp, 1).c_str(), ours / cp.median,
                Met(ours <= 1.5 * cp.median));
            Fresh(dir / "m");
            const long big = bench::PeakKiB(ZK_PEAK_RSS, dir / "m",
                                            {kPkxarc, archive.string(), (dir / "m").string()});
            std::printf("%-15s peak memory of pkxarc: %ld KiB for this %.1f MiB member\n",
                        "  memory", big, mib);
        }
        // Shows each row as soon as it is done, even when the output goes to a pipe or a file and
        // is buffered.
        std::fflush(stdout);
        fs::remove_all(dir);
    }
    // Many small members.
    const auto small = bench::SmallDocFiles(900);
    const fs::path mdir = root / "many";
    fs::create_directories(mdir);
    if (small.size() < 900 || !bench::ArcOf(mdir / "MANY.ARC", mdir / "src", small)) {
        std::printf("\n900 small members: could not make the archive\n");
        fs::remove_all(root);
        return 1;
    }
    const std::string many = (mdir / "MANY.ARC").string();
    OneMemberTest(mdir, small.front(), runs);
    Fresh(mdir / "small");
    // Extracts one named member out of the 900, so the figure is for a small member within a large
    // archive.
    const long smallRss = bench::PeakKiB(ZK_PEAK_RSS, mdir / "small",
                                         {kPkxarc, many, "F00001.TXT", (mdir / "small").string()});
    std::printf("%-15s peak memory of pkxarc: %ld KiB for one small member\n", "  memory",
                smallRss);
    std::printf(
        "\n900 small members (%s from /usr/share/doc), ms, median and (min-max) of %d runs\n",
        "200 B to 8 KiB", runs);
    struct Way {
        const char* name;
        std::vector<std::string> args;
    };
    // Each command runs inside the output directory, hence the "." as destination. The order is
    // fixed: the goals below use 0 for pkxarc, 1 for arc and 2 for cp. The "/." makes cp copy what
    // src holds and not src itself.
    const std::vector<Way> ways = {
        {"pkxarc", {kPkxarc, many, "."}},
        {"arc x", {"arc", "x", many}},
        {"cp -r", {"cp", "-r", (mdir / "src").string() + "/.", "."}},
    };
    double empty[3] = {0, 0, 0}, full[3] = {0, 0, 0};
    for (int present : {0, 9000}) {
        std::vector<std::vector<double>> t(ways.size());
        for (int r = 0; r < runs; ++r) {
            for (size_t k = 0; k < ways.size(); ++k) {
                // Rotates the starting tool: round 0 runs 0, 1, 2, round 1 runs 1, 2, 0, and round
                // 2 runs 2, 0, 1.
                const size_t i = (k + static_cast<size_t>(r)) % ways.size();
                const fs::path out = mdir / "out";
                Fresh(out);
                // The old files have to be written again for each run, since Fresh has just
                // cleared the directory. They are empty, and making them is not part of the
                // measured time.
                for (int f = 0; f < present; ++f)
                    bench::WriteFile(out / ("OLD" + std::to_string(f) + ".DAT"), "");
                const bench::Ran x = bench::Run(out, ways[i].args);
                t[i].push_back(x.ok ? x.seconds * 1e3 : -1);
            }
        }
        std::printf("  into a directory holding %d files:\n", present);
        for (size_t i = 0; i < ways.size(); ++i) {
            const bench::Spread s = bench::SpreadOf(t[i]);
            std::printf("    %-8s %24s\n", ways[i].name, bench::Show(s, 1).c_str());
            (present ? full : empty)[i] = s.median;
        }
    }
    // Both cases must meet the goal for "met": 26 ms against 20 ms for cp is 1.30x and passes, but
    // a slower result with 9,000 files present still fails the line.
    std::printf("  goal: within 1.3x of cp -r: %.2fx, %.2fx with 9,000 files present: %s\n",
                empty[0] / empty[2], full[0] / full[2],
                Met(empty[0] <= 1.3 * empty[2] && full[0] <= 1.3 * full[2]));
    // The fraction is turned round here, with arc on top, so more is better: 30 ms for arc against
    // 20 ms for pkxarc is 1.50x.
    std::printf(
        "  goal: 1.5x faster than arc x or more: %.2fx, %.2fx with 9,000 files present: %s\n",
        empty[1] / empty[0], full[1] / full[0],
        Met(empty[1] >= 1.5 * empty[0] && full[1] >= 1.5 * full[0]));
    // A figure near 1.00x means the files already present cost nothing; it is printed without a
    // verdict.
    std::printf(
        "  goal: time independent of what the destination holds: 9,000 files present / none = "
        "%.2fx\n",
        full[0] / empty[0]);
    // Reads the inputs back from the scratch tree, so it has to come before that tree is removed.
    if (bigMb)
        BigMember(root, bigMb, bench::ReadFile(inputs / "text"),
                  bench::ReadFile(inputs / "binary"));
    fs::remove_all(root);
    return 0;
}
