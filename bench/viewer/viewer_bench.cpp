// The viewer on a large member as the user waits for it: a member of 100 MB in 2 million
// lines, paged forward to near its end, then PgUp, Up, Home and a search answered, each timed
// from the key sent to the page read back through the emulator on the pseudo-terminal; and
// the shell's peak memory (VmHWM) before the viewing and after paging forward.
//   viewer_bench [--lines N] [--runs N]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "harness.h"
#include "support.h"

namespace fs = std::filesystem;
namespace bench = zk::bench;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

constexpr size_t kLineBytes = 50;
constexpr int kPage = 23;

// Line n of the member: 48 characters and CR LF.
std::string TextLine(long n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Line %08ld of the member, going back in it.....", n);
    return std::string(buf, kLineBytes - 2);
}

// The shell's peak resident memory in KiB, from /proc; -1 when it cannot be read.
long PeakKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(in, l);)
        if (l.rfind("VmHWM:", 0) == 0) return std::strtol(l.c_str() + 6, nullptr, 10);
    return -1;
}

bool TopIs(const zk::harness::Term& t, long n) { return t.RowText(2).rfind(TextLine(n), 0) == 0; }

// Sends a key and waits for the page to start with line n: the milliseconds, or -1.
double Timed(zk::harness::Term& t, const std::string& key, long n) {
    const auto t0 = Clock::now();
    t.SendKey(key);
    return t.WaitFor([&] { return TopIs(t, n); }, 30000) ? Ms(t0) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = bench::NumberOption<long>(argc, argv, "--lines", 2000000);
    const int runs = bench::NumberOption<int>(argc, argv, "--runs", 15);
    const fs::path dir = bench::MakeScratchDir("zk-viewer-bench-");
    fs::create_directories(dir / "tmp");
    std::string text;
    text.reserve(static_cast<size_t>(lines) * kLineBytes);
    for (long n = 1; n <= lines; ++n) text += TextLine(n) + "\r\n";
    const double mb = static_cast<double>(text.size()) / 1e6;
    bench::WriteFile(dir / "BIG.ARC", zk::test::ArcArchive({{.name = "BIG.TXT", .data = text}}));
    text = {};
    // ZK_SHELL and ZK_PKXARC name another build to measure; the shell is given the
    // processor's directory.
    const std::string shell = bench::Program("ZK_SHELL", ZK_SHELL);
    const std::string pkxarc = bench::Program("ZK_PKXARC", "");
    const std::string pkxarcDir =
        pkxarc.empty() ? ZK_PKXARC_DIR : fs::path(pkxarc).parent_path().string();
    bench::WriteFile(dir / "ZLK.CNF", pkxarcDir + "\n2\n" + dir.string() + "\n");

    zk::harness::Options o;
    o.argv = {shell, "BIG"};
    o.cwd = dir.string();
    o.unset = {"ZLK", "COLORTERM", "NO_COLOR", "LPT1", "ZELKOVAN_CWD_FILE"};
    o.env["TMPDIR"] = (dir / "tmp").string();
    o.quietMs = 0;
    zk::harness::Term t(o);
    int status = 0;
    if (!t.WaitFor([&] { return t.TextAt(22, 2, 9) == "Commands:"; }, 30000)) {
        std::printf("the main screen did not come\n");
        status = 1;
    }
    const long before = PeakKiB(t.Pid());
    t.SendKey("e");
    t.WaitFor([&] { return t.ScreenContains("(S,P,F,ESC)"); }, 10000);
    auto t0 = Clock::now();
    t.SendKey("s");
    if (status == 0 && !t.WaitFor([&] { return TopIs(t, 1); }, 60000)) {
        std::printf("the viewer did not come\n");
        status = 1;
    }
    const double extractMs = Ms(t0);

    // Forward only, a page at a time, to the last page but a few.
    const long pages = (lines - 1) / kPage - 3;
    const long farTop = pages * kPage + 1;
    t0 = Clock::now();
    std::string keys;
    for (long k = 0; k < pages; ++k) keys += t.EncodeKey("PgDn");
    t.SendBytes(keys);
    if (status == 0 && !t.WaitFor([&] { return TopIs(t, farTop); }, 600000)) {
        std::printf("paging forward did not reach line %ld\n", farTop);
        status = 1;
    }
    const double forwardMs = Ms(t0);
    const long after = PeakKiB(t.Pid());

    std::vector<double> pgUp, up, home, find;
    long top = farTop;
    for (int r = 0; r < runs && status == 0; ++r) {
        // Up first: the key right after the search's long read of the file waits longest for
        // the processor on a busy machine, whatever the key.
        top -= 1;
        up.push_back(Timed(t, "Up", top));
        top -= kPage;
        pgUp.push_back(Timed(t, "PgUp", top));
        home.push_back(Timed(t, "Home", 1));
        // Back to where it was, by a search from the first page across nearly all of it.
        t.SendKey("/");
        t.SendText(TextLine(top).substr(0, 13));
        find.push_back(Timed(t, "Enter", top));
    }
    t.SendKey("Esc");
    t.SendKey("x");
    t.SendKey("Alt-X");
    t.WaitExit(10000);
    fs::remove_all(dir);

    std::printf("member: %ld lines, %.1f MB; extracted and first page shown in %.0f ms\n", lines,
                mb, extractMs);
    std::printf("paging forward: %ld pages in %.0f ms\n", pages, forwardMs);
    std::printf("PgUp near the end, ms: %s   (goal: within 10)\n",
                bench::Show(bench::SpreadOf(pgUp), 2).c_str());
    std::printf("Up near the end, ms:   %s\n", bench::Show(bench::SpreadOf(up), 2).c_str());
    std::printf("Home from there, ms:   %s   (goal: within 10)\n",
                bench::Show(bench::SpreadOf(home), 2).c_str());
    std::printf("search from line 1 to near the end, ms: %s\n",
                bench::Show(bench::SpreadOf(find), 1).c_str());
    std::printf(
        "shell peak memory: %ld KiB before viewing, %ld KiB after paging forward: "
        "grew %.1f MB   (goal: at most 16)\n",
        before, after, static_cast<double>(after - before) * 1024 / 1e6);
    return status;
}
