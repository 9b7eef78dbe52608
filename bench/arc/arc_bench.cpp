// Extraction as the user waits for it: whole processes of pkxarc against Debian's arc,
// nomarch and unar, taking turns run by run, on real inputs: text from /usr/share/doc,
// binaries from /usr/bin, and base64 of the compressed files there (which arc squeezes).
// Methods arc writes are made by arc; 1, 3, 5, 6 and 7 by the project's fixture encoder from
// the same files. Also: instructions per output byte (callgrind, where valgrind is
// installed), the stored method against cp, peak memory, and 900 small members against
// arc x and cp -r, into an empty directory and into one that holds 9,000 files.
//   arc_bench [--mb N] [--runs N]   (N MiB of each input, default 8; unar refuses members
//                                    over 16 MiB)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"

namespace fs = std::filesystem;
namespace bench = zk::bench;

namespace {

// The cast to unsigned char comes first because tolower is undefined for negative values, which a
// plain char above 127 can hold. "DATA.BIN" becomes "data.bin".
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Tool {
    const char* name;
    // The command that extracts archive into the current directory out.
    std::vector<std::string> (*args)(const std::string& archive, const std::string& out);
    bool lowerNames;  // writes the member's name in lower case
};

// The order matters: main takes index 0 as pkxarc's own time and looks for the fastest peer from
// index 1 on, and the table's header names its columns in this same order. A new tool needs a new
// column there.
const Tool kTools[] = {
    {"pkxarc",
     [](const std::string& a, const std::string& o) {
         return std::vector<std::string>{ZK_PKXARC, a, o};
     },
     false},
    {"arc",
     [](const std::string& a, const std::string&) {
         return std::vector<std::string>{"arc", "x", a};
     },
     false},
    {"nomarch",
     [](const std::string& a, const std::string&) {
         return std::vector<std::string>{"nomarch", a};
     },
     true},
    {"unar",
     [](const std::string& a, const std::string& o) {
         return std::vector<std::string>{"unar", "-q", "-f", "-D", "-o", o, a};
     },
     false},
};
constexpr size_t kToolCount = sizeof kTools / sizeof kTools[0];

struct Case {
    const char* label;
    int method;
    const char* input;  // "text", "binary" or "base64"
    const char* maker;  // arc's command letters, or "own" for the fixture encoder
    double instrGoal;   // instructions per output byte at most; 0: no goal
};

// Method and input together name the case's working directory, so a pair must not occur twice.
// Method 2 also brings in the cp comparison and the peak memory row.
const Case kCases[] = {
    {"1 stored (old)", 1, "text", "own", 0}, {"2 stored", 2, "text", "as", 0},
    {"3 packed", 3, "binary", "own", 0},     {"4 squeezed", 4, "base64", "a", 0},
    {"5 text", 5, "text", "own", 12},        {"5 binary", 5, "binary", "own", 12},
    {"6 text", 6, "text", "own", 12},        {"6 binary", 6, "binary", "own", 12},
    {"7 text", 7, "text", "own", 12},        {"7 binary", 7, "binary", "own", 12},
    {"8 text", 8, "text", "a", 15},          {"8 binary", 8, "binary", "a", 15},
    {"9 text", 9, "text", "aq", 15},         {"9 binary", 9, "binary", "aq", 15},
};

// Reads the first member's header only: a marker byte 0x1A, then the method byte. Gives -1 when
// the file is shorter than two bytes or lacks the marker, which matches no case.
int MethodOf(const fs::path& archive) {
    const std::string h = bench::ReadFile(archive).substr(0, 2);
    return h.size() == 2 && h[0] == 0x1A ? static_cast<unsigned char>(h[1]) : -1;
}

// Removing a path that does not exist is no error, so this serves the first use of a directory as
// well as later ones.
void Fresh(const fs::path& d) {
    fs::remove_all(d);
    fs::create_directories(d);
}

const char* Met(bool ok) { return ok ? "met" : "NOT met"; }

// Peak memory of pkxarc extracting into out, in KiB; -1 when it fails.
long PeakKb(const fs::path& out, std::vector<std::string> args) {
    // The note goes beside out, not into it, so the directory being extracted into holds only what
    // the command writes. The caller must therefore pass a directory whose parent exists.
    const fs::path note = out.parent_path() / "peak.txt";
    // The measuring program goes in front with its note file, and the real command follows as its
    // arguments. args is a copy, so the caller's list stays as it was.
    args.insert(args.begin(), {ZK_PEAK_RSS, note.string()});
    if (!bench::Run(out, args).ok) return -1;
    return std::atol(bench::ReadFile(note).c_str());
}

// Base64 of the compressed files under /usr/share/doc, in lines of 76.
std::string Base64OfCompressed(size_t bytes) {
    std::string raw;
    std::vector<fs::path> gz;
    std::error_code ec;
    // With an error_code the walk ends quietly at an error instead of throwing, and the files
    // found so far are used.
    for (auto it = fs::recursive_directory_iterator(
             "/usr/share/doc", fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".gz" && it->is_regular_file(ec)) gz.push_back(it->path());
    // Directory order is unspecified; sorting makes repeated runs on the same files pick the same
    // data.
    std::sort(gz.begin(), gz.end());
    for (const fs::path& f : gz) {
        // Three raw bytes become four digits, so 8 MiB of output needs at most 6,291,456 raw
        // bytes. The line breaks only add to the output, so reading can stop here.
        if (raw.size() * 4 / 3 >= bytes) break;
        raw += bench::ReadFile(f);
    }
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t col = 0;
    // Takes whole groups of three only; one or two bytes left at the end are dropped, so no
    // padding signs are needed.
    for (size_t i = 0; i + 2 < raw.size() && out.size() < bytes; i += 3) {
        // Packs three bytes into 24 bits, then cuts them into four 6-bit digits from the top.
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
        const unsigned v = static_cast<unsigned char>(raw[i]) << 16 |
                           static_cast<unsigned char>(raw[i + 1]) << 8 |
                           static_cast<unsigned char>(raw[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += kDigits[(v >> k) & 63];
        // Nineteen groups of four fill a line of 76, so a break falls only between groups.
        if ((col += 4) == 76) {
            out += '\n';
            col = 0;
        }
    }
    // The last group and its line break can run up to four characters past the limit, so they are
    // cut off. The min keeps a short result short when there were too few files, where a plain
    // resize would pad it with zero bytes.
    out.resize(std::min(out.size(), bytes));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    size_t mb = 8;
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        // An option counts only when a value follows it; otherwise it is ignored. The floors are 1
        // MiB and 3 runs, so an unreadable number, which parses as 0, ends up at the floor.
        if (!std::strcmp(argv[i], "--mb") && i + 1 < argc)
            mb = std::max<size_t>(1, std::strtoul(argv[++i], nullptr, 10));
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(3, std::atoi(argv[++i]));
    }
    if (std::system(ZK_BENCH_SETUP " >/dev/null") != 0) {
        std::fprintf(stderr, "arc_bench: setup failed (%s)\n", ZK_BENCH_SETUP);
        return 1;
    }
    const fs::path root = bench::MakeScratchDir("zk-arc-bench");
    const size_t size = mb << 20;
    // The three inputs are built once here, and each case copies the one it needs.
    const fs::path inputs = root / "in";
    fs::create_directories(inputs);
    bench::WriteFile(inputs / "text", bench::DocText(size));
    bench::WriteFile(inputs / "binary", bench::Binaries(size));
    bench::WriteFile(inputs / "base64", Base64OfCompressed(size));
    const bool callgrind = bench::HaveTool("valgrind");

    std::printf("whole processes; ms, median and (min-max) of %d runs, the tools taking turns;\n",
                runs);
    std::printf(
        "x best = the fastest peer's median / pkxarc's (goal: 4x or more); Ir/B = instructions "
        "per\n");
    std::printf("output byte of pkxarc -t, whole process, by callgrind%s\n\n",
                callgrind ? "" : " (valgrind is not installed)");
    std::printf("%-15s %7s %21s %21s %21s %21s %8s %5s %12s\n", "method", "MiB", "pkxarc", "arc",
                "nomarch", "unar", "x best", "goal", "Ir/B (goal)");

    for (const Case& c : kCases) {
        const fs::path dir = root / (std::to_string(c.method) + c.input);
        Fresh(dir);
        const std::string member = "DATA.BIN";
        const fs::path input = dir / member;
        // The copy carries the member's name because arc is given that bare name in dir.
        fs::copy_file(inputs / c.input, input);
        const fs::path archive = dir / "bench.arc";
        if (std::string(c.maker) == "own") {
            bench::Run(dir, {ZK_FIXTURE_TOOL, "files", archive.string(), std::to_string(c.method),
                             member, input.string()});
        } else {
            bench::Run(dir, {"arc", c.maker, archive.string(), member});
        }
        // arc chooses the method by itself from the data, so the result is checked against the
        // label; otherwise a row could time a different decoder than the one it names.
        if (MethodOf(archive) != c.method) {
            std::printf("%-15s could not make the archive (got method %d)\n", c.label,
                        MethodOf(archive));
            continue;
        }
        const std::string want = bench::ReadFile(input);
        const double mib = static_cast<double>(want.size()) / (1 << 20);
        std::vector<std::vector<double>> t(kToolCount);
        // A tool turns false here when its first output differs from the input. It then sits out
        // the later runs and its column reads "cannot".
        std::vector<bool> right(kToolCount, true);
        std::vector<double> cpTimes;
        const bool stored = c.method == 2;
        for (int r = 0; r < runs; ++r) {
            // For the stored method cp joins as one more contestant with index kToolCount, so it
            // takes turns under the same conditions as the tools.
            const size_t n = kToolCount + (stored ? 1 : 0);
            for (size_t k = 0; k < n; ++k) {
                // Rotates the starting point by the run number: with four contestants run 0 goes
                // 0, 1, 2, 3 and run 1 goes 1, 2, 3, 0. This spreads the effects of caches and of
                // the preceding program over all of them.
                const size_t i =
                    (k + static_cast<size_t>(r)) % n;  // a different one first each run
                const fs::path out = dir / ("out" + std::to_string(i));
                // Emptied before the timed command starts, so no run pays for overwriting or
                // deleting the previous run's file.
                Fresh(out);
                if (i == kToolCount) {  // cp of the same bytes, beside the stored method
                    bench::Ran x = bench::Run(out, {"cp", input.string(), (out / member).string()});
                    cpTimes.push_back(x.ok ? x.seconds * 1e3 : -1);
                    continue;
                }
                const Tool& tool = kTools[i];
                if (!right[i]) continue;
                bench::Ran x = bench::Run(out, tool.args(archive.string(), out.string()));
                const fs::path got = out / (tool.lowerNames ? Lower(member) : member);
                // The comparison lies outside the timed command, and x.seconds was taken before
                // it, so reading the files back does not count.
                if (r == 0 && bench::ReadFile(got) != want)
                    right[i] = false;  // checked once: it cannot do this
                t[i].push_back(right[i] ? x.seconds * 1e3 : -1);
            }
        }
        std::printf("%-15s %7.1f", c.label, mib);
        const bench::Spread ours = bench::SpreadOf(t[0]);
        // -1 stands for no peer with a usable time yet; the first positive median replaces it and
        // later ones only if smaller.
        double best = -1;
        for (size_t i = 0; i < kToolCount; ++i) {
            const bench::Spread s = right[i] ? bench::SpreadOf(t[i]) : bench::Spread{};
            std::printf(" %21s", right[i] ? bench::Show(s, 1).c_str() : "cannot");
            if (i > 0 && s.median > 0 && (best < 0 || s.median < best)) best = s.median;
        }
        if (best > 0 && ours.median > 0) {
            // A peer at 40 ms against 8 ms for pkxarc prints 5.00x and meets the goal; at 24 ms it
            // prints 3.00x and does not.
            std::printf(" %7.2fx %5s", best / ours.median, best / ours.median >= 4 ? "met" : "NOT");
        } else {
            std::printf(" %8s %5s", "-", "");
        }
        if (callgrind) {
            // Counted in one separate run, so callgrind's slowdown never touches the times above.
            const double ir = bench::Instructions(dir, {ZK_PKXARC, "-t", archive.string()});
            if (ir > 0) {
                // The divisor is the size of the unpacked member, not of the archive, so methods
                // with different compression can be compared.
                std::printf(" %6.2f", ir / static_cast<double>(want.size()));
                if (c.instrGoal > 0)
                    std::printf(" (%2.0f %s)", c.instrGoal,
                                ir / want.size() <= c.instrGoal ? "met" : "NOT");
            }
        }
        std::printf("\n");
        if (stored) {
            const bench::Spread cp = bench::SpreadOf(cpTimes);
            std::printf(
                "%-15s cp of the same file %s ms; pkxarc takes %.2fx the time of cp (goal: 1.5x or "
                "less: %s)\n",
                "  vs cp", bench::Show(cp, 1).c_str(), ours.median / cp.median,
                Met(ours.median <= 1.5 * cp.median));
            // A directory of its own under dir, so that PeakKb's note lands in dir and goes away
            // with it.
            Fresh(dir / "m");
            const long big = PeakKb(dir / "m", {ZK_PKXARC, archive.string(), (dir / "m").string()});
            std::printf("%-15s peak memory of pkxarc: %ld KiB for this %.1f MiB member\n",
                        "  memory", big, mib);
        }
        std::fflush(stdout);
        // Frees the outputs of all tools before the next case, as each may hold a full copy of the
        // member.
        fs::remove_all(dir);
    }

    // Many small members.
    const auto small = bench::SmallDocFiles(900);
    const fs::path mdir = root / "many";
    fs::create_directories(mdir);
    // The count is tested first, so no archive is attempted with too few files. The src directory
    // must remain afterwards, since cp -r copies from it below.
    if (small.size() < 900 || !bench::ArcOf(mdir / "MANY.ARC", mdir / "src", small)) {
        std::printf("\n900 small members: could not make the archive\n");
        fs::remove_all(root);
        return 0;
    }
    const std::string many = (mdir / "MANY.ARC").string();
    Fresh(mdir / "small");
    // Naming one member makes this the cost of a single small file, not of all 900.
    const long smallRss =
        PeakKb(mdir / "small", {ZK_PKXARC, many, "F00001.TXT", (mdir / "small").string()});
    std::printf("%-15s peak memory of pkxarc: %ld KiB for one small member\n", "  memory",
                smallRss);
    std::printf(
        "\n900 small members (%s from /usr/share/doc), ms, median and (min-max) of %d runs\n",
        "200 B to 8 KiB", runs);
    struct Way {
        const char* name;
        std::vector<std::string> args;
    };
    // The goals below use these positions: 0 is pkxarc, 1 is arc x, 2 is cp -r. The "/." after src
    // makes cp copy the directory's contents and not the directory itself.
    const std::vector<Way> ways = {
        {"pkxarc", {ZK_PKXARC, many, "."}},
        {"arc x", {"arc", "x", many}},
        {"cp -r", {"cp", "-r", (mdir / "src").string() + "/.", "."}},
    };
    // Medians by position in ways: empty for the destination without files, full for the one with
    // 9,000.
    double empty[3] = {0, 0, 0}, full[3] = {0, 0, 0};
    for (int present : {0, 9000}) {
        std::vector<std::vector<double>> t(ways.size());
        for (int r = 0; r < runs; ++r) {
            for (size_t k = 0; k < ways.size(); ++k) {
                const size_t i = (k + static_cast<size_t>(r)) % ways.size();
                const fs::path out = mdir / "out";
                Fresh(out);
                // The old files are created anew before each run and outside its timing, so only
                // the cost of working beside them is measured.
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
    // Both destinations must meet a goal for it to read "met". A ratio here is pkxarc's time over
    // cp's, so lower is better, while the next line divides arc's time by pkxarc's, so higher is
    // better.
    std::printf("  goal: within 1.3x of cp -r: %.2fx, %.2fx with 9,000 files present: %s\n",
                empty[0] / empty[2], full[0] / full[2],
                Met(empty[0] <= 1.3 * empty[2] && full[0] <= 1.3 * full[2]));
    std::printf(
        "  goal: 1.5x faster than arc x or more: %.2fx, %.2fx with 9,000 files present: %s\n",
        empty[1] / empty[0], full[1] / full[0],
        Met(empty[1] >= 1.5 * empty[0] && full[1] >= 1.5 * full[0]));
    std::printf(
        "  goal: time independent of what the destination holds: 9,000 files present / none = "
        "%.2fx\n",
        full[0] / empty[0]);
    fs::remove_all(root);
    return 0;
}
