/*
 * Turns system files into archives, runs commands on them as whole processes and reduces the
 * figures to medians and table cells. Run sits under the measuring functions: ArcOf, Instructions,
 * PeakKiB and RaceDecoders start their programs through it, and since it discards output, they
 * take results from files the programs leave. A negative number marks a failed measurement;
 * SpreadOf carries it on, and Show, RatioAndGoal and InstrAndGoal print it as a word or a dash.
 * RaceDecoders must come before PrintRow, which formats the Race it returns.
 */
#include "bench_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zk::bench {

Spread SpreadOf(std::vector<double> v) {
    Spread s;
    // One failed run voids the whole series, so a median never comes from just the runs that
    // worked. An empty series stops here too, before front() and back() need an element.
    if (v.empty() || std::any_of(v.begin(), v.end(), [](double x) { return x < 0; })) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    // Of 1, 2, 3, 10 the middle pair gives 2.5; of five values, v[2] is taken as it is.
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

std::string Show(const Spread& s, int decimals) {
    if (s.median < 0) return "failed";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.*f (%.*f-%.*f)", decimals, s.median, decimals, s.min,
                  decimals, s.max);
    return buf;
}

const char* OptionText(int argc, char** argv, const char* name) {
    const char* text = nullptr;
    // An option standing last, with no value after it, is ignored. The value is stepped over, so
    // it is not itself compared with the name; `--runs 5 --runs 7` gives "7".
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) text = argv[++i];
    return text;
}

bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':'))
        if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

std::string Program(const char* env, const char* builtIn) {
    const char* v = std::getenv(env);
    // A variable set to nothing counts as not set.
    return v && *v ? v : builtIn;
}

fs::path MakeScratchDir(const std::string& prefix) {
    // mkdtemp writes the final name over the six X's, so it needs this writable string. On failure
    // the process exits, so callers get a directory that exists and need no check; removing it is
    // up to them.
    std::string t = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(t.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return t;
}

namespace {

std::vector<fs::path> FilesUnder(const fs::path& root, bool recursive) {
    std::vector<fs::path> out;
    std::error_code ec;
    // is_regular_file follows symbolic links, hence the separate test that keeps a linked file
    // from being taken as well. An entry that cannot be examined is left out, using its own error
    // code so that the walk goes on.
    auto add = [&](const fs::directory_entry& e) {
        std::error_code ec2;
        if (e.is_regular_file(ec2) && !e.is_symlink(ec2) && e.path().extension() != ".gz")
            out.push_back(e.path());
    };
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(
                 root, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            add(*it);
    } else {
        for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            add(*it);
    }
    // Directory order is unspecified; sorting gives the same input from run to run while the
    // installed files stay the same.
    std::sort(out.begin(), out.end());
    return out;
}

std::string Concatenated(const std::vector<fs::path>& files, size_t bytes) {
    std::string out;
    for (const fs::path& f : files) {
        // Reading stops once there is enough, and the last file's excess is cut below. When the
        // files run out first, the result is shorter than asked.
        if (out.size() >= bytes) break;
        out += ReadFile(f);
    }
    if (out.size() > bytes) out.resize(bytes);
    return out;
}

}  // namespace

std::string DocText(size_t bytes) {
    return Concatenated(FilesUnder("/usr/share/doc", true), bytes);
}
std::string Binaries(size_t bytes) { return Concatenated(FilesUnder("/usr/bin", false), bytes); }

std::vector<fs::path> SmallDocFiles(size_t n) {
    std::vector<fs::path> out;
    for (const fs::path& f : FilesUnder("/usr/share/doc", true)) {
        std::error_code ec;
        const auto size = fs::file_size(f, ec);
        if (ec || size < 200 || size > 8192) continue;
        out.push_back(f);
        if (out.size() == n) break;
    }
    return out;
}

bool ArcOf(const fs::path& archive, const fs::path& staging, const std::vector<fs::path>& files) {
    fs::remove_all(staging);
    fs::create_directories(staging);
    // The archive path is made absolute because arc runs inside staging, where the members go by
    // their bare names.
    std::vector<std::string> args = {"arc", "a", fs::absolute(archive).string()};
    for (size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%05u.TXT", static_cast<unsigned>(i + 1) % 100000u);
        if (!WriteFile(staging / name, ReadFile(files[i]))) return false;
        args.push_back(name);
    }
    // `arc a` adds to an archive that already exists, so an old one must go first.
    fs::remove(archive);
    return Run(staging, args).ok;
}

// posix_spawn starts the child without copying this process.
Ran Run(const fs::path& cwd, const std::vector<std::string>& args) {
    std::fflush(stdout);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // File actions run in order: descriptor 1 is already /dev/null here, so standard error goes
    // there too.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Ran r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    const int err = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // No child was started, so there is nothing to reap; the result keeps ok false and zero times.
    if (err != 0) return r;
    int status = 0;
    struct rusage ru {};
    // wait4 reports this child alone, with the descendants it waited for; totals over all children
    // would mix in earlier runs.
    wait4(pid, &status, 0, &ru);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.minorFaults = ru.ru_minflt;
    // A child ended by a signal is not ok either.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

std::vector<std::string> UnderCallgrind(const fs::path& log, const std::vector<std::string>& args) {
    // The profile itself is thrown away; just the total in the log is wanted.
    std::vector<std::string> a = {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                  "--log-file=" + log.string()};
    a.insert(a.end(), args.begin(), args.end());
    return a;
}

double CallgrindCount(const fs::path& log) {
    const std::string text = ReadFile(log);
    const size_t k = text.find("Collected : ");
    // 12 is the length of the text searched for, so strtod starts at the number.
    return k == std::string::npos ? -1 : std::strtod(text.c_str() + k + 12, nullptr);
}

double Instructions(const fs::path& cwd, const std::vector<std::string>& args) {
    if (!HaveTool("valgrind")) return -1;
    const fs::path log = MakeScratchDir("zk-callgrind") / "log";
    const bool ok = Run(cwd, UnderCallgrind(log, args)).ok;
    const double count = CallgrindCount(log);
    fs::remove_all(log.parent_path());
    return ok ? count : -1;
}

long PeakKiB(const std::string& peakRss, const fs::path& cwd, std::vector<std::string> args) {
    const fs::path note = MakeScratchDir("zk-peak") / "peak";
    args.insert(args.begin(), {peakRss, note.string()});
    const bool ok = Run(cwd, args).ok;
    // A missing note reads as empty and gives 0; the exit status decides whether the figure
    // counts.
    const long kib = std::atol(ReadFile(note).c_str());
    fs::remove_all(note.parent_path());
    return ok ? kib : -1;
}

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

Race RaceDecoders(const fs::path& dir, const fs::path& archive, const std::string& member,
                  const std::string& want, const std::vector<Decoder>& decoders, int runs) {
    const size_t n = decoders.size();
    std::vector<std::vector<double>> t(n);
    Race race;
    race.right.assign(n, true);
    for (int r = 0; r < runs; ++r) {
        for (size_t k = 0; k < n; ++k) {
            // With three decoders, round 1 runs them in the order 1, 2, 0.
            const size_t i = (k + static_cast<size_t>(r)) % n;
            if (!race.right[i]) continue;
            const fs::path out = dir / ("out" + std::to_string(i));
            fs::remove_all(out);
            fs::create_directories(out);
            const Ran x = Run(out, decoders[i].args(archive.string(), out.string()));
            // The output is read back after Run has stopped its clock, so the check does not add
            // to the time.
            if (r == 0) {
                const fs::path got = out / (decoders[i].lowerNames ? Lower(member) : member);
                race.right[i] = ReadFile(got) == want;  // checked once: it cannot do this
            }
            // A decoder with wrong output drops out of later rounds. One that was right but exits
            // with an error stays in, and its -1 makes SpreadOf fail the series.
            t[i].push_back(race.right[i] && x.ok ? x.seconds * 1e3 : -1);
            fs::remove_all(out);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        race.ms.push_back(race.right[i] ? SpreadOf(t[i]) : Spread{});
        const double m = race.ms.back().median;
        if (i > 0 && decoders[i].peer && m > 0 && (race.bestPeer < 0 || m < race.bestPeer))
            race.bestPeer = m;
    }
    // A best peer at 42 ms against 10 ms for the first decoder gives 4.2; above 1 the first is
    // faster.
    if (race.bestPeer > 0 && race.ms[0].median > 0) race.ratio = race.bestPeer / race.ms[0].median;
    return race;
}

double InstructionsPerByte(const fs::path& dir, const std::string& pkxarc, const fs::path& archive,
                           size_t bytes) {
    // Start-up is counted too, so it weighs more on small members: 24,000,000 instructions over
    // 2,000,000 bytes give 12.
    const double ir = Instructions(dir, {pkxarc, "-t", archive.string()});
    return ir > 0 && bytes > 0 ? ir / static_cast<double>(bytes) : -1;
}

std::string RatioAndGoal(double ratio, double goal) {
    char buf[48];
    // Both forms are 12 characters wide, which keeps the next column in line.
    if (ratio <= 0)
        std::snprintf(buf, sizeof buf, "%7s %-4s", "-", "");
    else
        std::snprintf(buf, sizeof buf, "%6.2fx %-4s", ratio, ratio >= goal ? "met" : "NOT");
    return buf;
}

std::string InstrAndGoal(double ir, double goal) {
    char buf[48];
    if (ir <= 0)
        std::snprintf(buf, sizeof buf, "%6s", "-");
    else if (goal <= 0)
        std::snprintf(buf, sizeof buf, "%6.2f", ir);
    else
        std::snprintf(buf, sizeof buf, "%6.2f (%2.0f %s)", ir, goal, ir <= goal ? "met" : "NOT");
    return buf;
}

void PrintLegend(int runs, double ratioGoal, bool callgrind, const std::string& irGoal) {
    std::printf("whole processes; ms, median and (min-max) of %d runs, the tools taking turns;\n",
                runs);
    std::printf(
        "x best = the median of the fastest peer that decodes the member right / pkxarc's\n"
        "(goal: %.0fx or more); Ir/B = instructions per output byte of pkxarc -t, whole process,\n"
        "by callgrind%s%s\n\n",
        ratioGoal, callgrind ? "" : " (valgrind is not installed)", irGoal.c_str());
}

// Needs a race with at least one decoder. Size is in MiB but speed in MB/s: 2,000,000 bytes in 10
// ms is 2000 / 10 = 200. A failed time prints speed 0.
void PrintRow(const char* label, size_t bytes, const Race& race, size_t shown, double ratioGoal,
              double ir, double irGoal) {
    const double ours = race.ms[0].median;
    std::printf("%-15s %5.1f %20s %7.0f", label, static_cast<double>(bytes) / (1 << 20),
                race.right[0] ? Show(race.ms[0], 1).c_str() : "fails",
                ours > 0 ? static_cast<double>(bytes) / 1e3 / ours : 0.0);
    for (size_t i = 1; i <= shown && i < race.ms.size(); ++i)
        std::printf(" %20s", race.right[i] ? Show(race.ms[i], 1).c_str() : "cannot");
    std::printf(" %s %s", RatioAndGoal(race.ratio, ratioGoal).c_str(),
                InstrAndGoal(ir, irGoal).c_str());
}

bool WriteFile(const fs::path& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

// A file that cannot be opened reads as empty, which CallgrindCount reports as no count.
std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace zk::bench
