// The catalog as the user waits for it: from start to the shell's drawn main screen, against
// `arc l`, `nomarch -l` and `lsar` to the end of their listings, every program on a
// pseudo-terminal read back through the emulator, the tools taking turns run by run. The
// archives are made by arc from files under /usr/share/doc: 900 small members, and one.
// The floor is a C program that only writes the shell's first frame; the goal is the shell
// within 1.10x of it.
//   catalog_bench [--runs N] [--large MB]   (--large adds an archive of MB MiB of text and
//                                             binaries in 64 KiB members; ZK_SHELL in the
//                                             environment measures another build of the shell)
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "harness.h"

namespace fs = std::filesystem;
namespace bench = zk::bench;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFloorGoal = 1.10;  // the shell's time / the floor's, at most

double Ms(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A program until the shell's main screen is up (the shell, or the floor program that only
// writes the shell's frame); -1 when it does not come. frame, when given, receives every
// byte written until then.
double ToMainScreen(const fs::path& dir, const std::vector<std::string>& argv,
                    std::string* frame = nullptr) {
    zk::harness::Options o;
    o.argv = argv;
    o.cwd = dir.string();
    o.unset = {"ZLK", "COLORTERM", "NO_COLOR"};
    o.quietMs = 0;
    const auto t0 = Clock::now();
    zk::harness::Term t(o);
    const bool up = t.WaitFor(
        [&] {
            return t.TextAt(1, 2, 4) == "File" && t.TextAt(22, 2, 9) == "Commands:" &&
                   t.TextAt(8, 72, 7) != "       ";
        },
        60000);
    const double ms = up ? Ms(t0) : -1;
    if (frame) *frame = t.Output();
    return ms;
}

// A listing tool until its output has ended.
double ListingToEnd(const fs::path& dir, const std::vector<std::string>& argv) {
    zk::harness::Options o;
    o.argv = argv;
    o.cwd = dir.string();
    o.quietMs = 0;
    const auto t0 = Clock::now();
    zk::harness::Term t(o);
    const bool done = t.WaitFor([&] { return t.OutputEnded(); }, 60000);
    return done ? Ms(t0) : -1;
}

struct Tool {
    std::string name;
    bool screen;                    // timed to the drawn main screen, else to the end of output
    std::vector<std::string> argv;  // the archive is added, except to the floor program
    bool floor = false;             // the floor program: argv gets the frame file instead
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = bench::NumberOption<int>(argc, argv, "--runs", 41, 3);
    const size_t largeMb = bench::NumberOption<size_t>(argc, argv, "--large", 0);
    if (!bench::HaveTool("arc")) {
        std::printf("catalog_bench: arc is not installed; nothing to compare\n");
        return 0;
    }
    const fs::path dir = bench::MakeScratchDir("zk-catalog");
    // The shell's configuration: the processor beside it, the scratch folder as destination.
    {
        std::ofstream cnf(dir / "ZLK.CNF", std::ios::binary);
        cnf << ZK_PKXARC_DIR << " processor directory\r\n0 PKXARC\r\n"
            << dir.string() << " destination\r\n";
        for (int a : {0x1E, 0x02, 0x03, 0x4F, 0x5A, 0x06, 0x31, 0x2C}) cnf << a << "\r\n";
    }
    const auto small = bench::SmallDocFiles(900);
    if (small.size() < 900 || !bench::ArcOf(dir / "MANY.ARC", dir / "many", small) ||
        !bench::ArcOf(dir / "ONE.ARC", dir / "one", {small.front()})) {
        std::printf(
            "catalog_bench: could not make the archives (900 small files under /usr/share/doc, and "
            "arc)\n");
        fs::remove_all(dir);
        return 1;
    }
    struct Archive {
        std::string file, label;
    };
    std::vector<Archive> archives = {{"MANY.ARC", "900 members"}, {"ONE.ARC", "1 member"}};
    if (largeMb) {
        // Real data cut into 64 KiB pieces, archived by arc.
        const fs::path pieces = dir / "pieces";
        fs::create_directories(pieces);
        const std::string data = bench::DocText(largeMb << 19) + bench::Binaries(largeMb << 19);
        std::vector<fs::path> files;
        for (size_t off = 0; off < data.size(); off += 65536) {
            files.push_back(pieces / ("P" + std::to_string(files.size())));
            bench::WriteFile(files.back(), data.substr(off, 65536));
        }
        if (bench::ArcOf(dir / "LARGE.ARC", dir / "large", files))
            archives.push_back({"LARGE.ARC", std::to_string(largeMb) + " MiB, " +
                                                 std::to_string(files.size()) + " members"});
        fs::remove_all(pieces);
        fs::remove_all(dir / "large");
    }
    const std::string shell = bench::Program("ZK_SHELL", ZK_SHELL);
    std::vector<Tool> tools = {{"zelkovan", true, {shell}}, {"arc l", false, {"arc", "l"}}};
    if (bench::HaveTool("nomarch")) tools.push_back({"nomarch -l", false, {"nomarch", "-l"}});
    if (bench::HaveTool("lsar")) tools.push_back({"lsar", false, {"lsar"}});
    tools.push_back({"frame only", true, {ZK_FRAME_FLOOR}, true});

    std::printf(
        "start to the drawn main screen (zelkovan) or to the end of the listing (the others),\n");
    std::printf(
        "each on a pseudo-terminal; ms, median and (min-max) of %d runs, the tools taking turns\n",
        runs);
    std::printf(
        "frame only: a C program that only writes the bytes of the shell's first frame, the floor\n"
        "of any program that draws this screen; goal: the shell at most %.2fx the floor\n",
        kFloorGoal);
    for (const Archive& a : archives) {
        // The shell's own first frame, for the floor program.
        std::string frame;
        ToMainScreen(dir, {shell, a.file}, &frame);
        const fs::path frameFile = dir / (a.file + ".frame");
        bench::WriteFile(frameFile, frame);
        std::vector<std::vector<double>> t(tools.size());
        for (int r = 0; r < runs; ++r) {
            for (size_t k = 0; k < tools.size(); ++k) {
                const size_t i =
                    (k + static_cast<size_t>(r)) % tools.size();  // a different tool first each run
                std::vector<std::string> args = tools[i].argv;
                args.push_back(tools[i].floor ? frameFile.string() : a.file);
                t[i].push_back(tools[i].screen ? ToMainScreen(dir, args) : ListingToEnd(dir, args));
            }
        }
        std::printf("\n%s (%s; the frame is %zu bytes)\n", a.file.c_str(), a.label.c_str(),
                    frame.size());
        const bench::Spread ours = bench::SpreadOf(t[0]);
        for (size_t i = 0; i < tools.size(); ++i) {
            const bench::Spread s = bench::SpreadOf(t[i]);
            std::printf("  %-12s %26s", tools[i].name.c_str(), bench::Show(s, 2).c_str());
            if (i > 0 && s.median > 0 && ours.median > 0)
                std::printf("   %5.2fx the shell's time", s.median / ours.median);
            if (tools[i].floor && s.median > 0 && ours.median > 0)
                std::printf(
                    "   the shell's own work: %+.2f ms; the shell is %.2fx the floor "
                    "(goal %.2fx: %s)",
                    ours.median - s.median, ours.median / s.median, kFloorGoal,
                    ours.median <= kFloorGoal * s.median ? "met" : "NOT met");
            std::printf("\n");
        }
    }
    // Instructions (callgrind) from start to the drawn main screen, for the shell (and out
    // again by Ctrl-C) and for the floor program (ended by SIGINT once its frame is up).
    if (bench::HaveTool("valgrind")) {
        const fs::path frameFile = dir / "ONE.ARC.frame";
        auto counted = [&](const std::vector<std::string>& args, bool isFloor) {
            const fs::path log = dir / "callgrind.log";
            zk::harness::Options o;
            o.argv = bench::UnderCallgrind(log, args);
            o.cwd = dir.string();
            o.unset = {"ZLK", "COLORTERM", "NO_COLOR"};
            zk::harness::Term t(o);
            if (!t.WaitFor([&] { return t.TextAt(22, 2, 9) == "Commands:"; }, 120000)) return -1.0;
            t.PumpFor(200);
            if (isFloor)
                kill(t.Pid(), SIGINT);
            else
                t.SendBytes("\x03");
            t.WaitExit(60000);
            return bench::CallgrindCount(log);
        };
        const double shellIr = counted({shell, "ONE.ARC"}, false);
        const double floorIr = counted({ZK_FRAME_FLOOR, frameFile.string()}, true);
        if (shellIr > 0 && floorIr > 0)
            std::printf(
                "\ninstructions, one member (callgrind): the shell to its main screen and out by "
                "Ctrl-C %.0f K, the floor program %.0f K (%.2fx)\n",
                shellIr / 1e3, floorIr / 1e3, shellIr / floorIr);
    }
    // The shell left idle on its main screen: what it writes and the processor time it takes.
    {
        zk::harness::Options o;
        o.argv = {shell, "ONE.ARC"};
        o.cwd = dir.string();
        o.unset = {"ZLK", "COLORTERM", "NO_COLOR"};
        zk::harness::Term t(o);
        if (t.WaitFor([&] { return t.TextAt(22, 2, 9) == "Commands:"; }, 60000)) {
            t.PumpFor(300);
            t.ClearOutput();
            const double before = t.CpuSeconds();
            t.PumpFor(2000);
            std::printf(
                "\nidle on the main screen for 2 s: %.1f ms of CPU, %zu bytes written (goal: 0 "
                "and 0)\n",
                (t.CpuSeconds() - before) * 1e3, t.Output().size());
        }
    }
    fs::remove_all(dir);
    return 0;
}
