// Catalog read speed: builds a 900-member archive and a 1 GiB archive of four members, reads
// their catalogs with the shell's header reader, and lists the same archives with arc,
// nomarch and lsar, printing the times and the ratios.
//
//   catalog_bench [--dir DIR] [--runs N]      the benchmark (files in DIR, default /tmp)
//   catalog_bench --scan FILE                 one catalog read in a process of its own
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace {

using Clock = std::chrono::steady_clock;

// CRC-16 of ARC (polynomial 0xA001, reflected, initial 0).
uint16_t Crc16(uint16_t crc, const uint8_t* p, size_t n) {
    static uint16_t table[256];
    static bool ready = false;
    if (!ready) {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i);
            for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c & 1) ? (c >> 1) ^ 0xA001 : c >> 1);
            table[i] = c;
        }
        ready = true;
    }
    for (size_t i = 0; i < n; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ p[i]) & 0xFF]);
    return crc;
}

void Put16(std::string& b, uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A stored (type 2) member header.
std::string StoredHeader(const std::string& name, uint32_t size, uint16_t crc) {
    std::string h = "\x1a\x02";
    std::string field = name.substr(0, 12);
    field.resize(13, '\0');
    h += field;
    Put32(h, size);
    Put16(h, static_cast<uint16_t>((11 << 9) | (3 << 5) | 5));  // 5 March 1991
    Put16(h, static_cast<uint16_t>((12 << 11) | (30 << 5)));    // 12:30
    Put16(h, crc);
    Put32(h, size);
    return h;
}

void WriteAll(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        ssize_t w = write(fd, c, n);
        if (w <= 0) {
            std::perror("write");
            std::exit(1);
        }
        c += w;
        n -= static_cast<size_t>(w);
    }
}

void MakeManyMembers(const std::string& path, int members) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string out;
    for (int i = 1; i <= members; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "FILE%04u.TXT", static_cast<unsigned>(i) % 10000u);
        std::string data = "member " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 200), 'x') + "\r\n";
        out += StoredHeader(name, static_cast<uint32_t>(data.size()),
                            Crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size()));
        out += data;
    }
    out += std::string("\x1a\x00", 2);
    WriteAll(fd, out.data(), out.size());
    close(fd);
}

// Four stored members of 256 MiB each: 1 GiB of member data.
void MakeHugeArchive(const std::string& path) {
    struct stat st;
    const uint64_t memberSize = 256ull << 20;
    if (stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > 4 * memberSize) return;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::vector<uint8_t> chunk(1 << 20);
    for (int m = 0; m < 4; ++m) {
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(m)) & 0xFF);
        uint16_t crc = 0;
        for (uint64_t done = 0; done < memberSize; done += chunk.size()) crc = Crc16(crc, chunk.data(), chunk.size());
        std::string h = StoredHeader("BIG" + std::to_string(m) + ".DAT", static_cast<uint32_t>(memberSize), crc);
        WriteAll(fd, h.data(), h.size());
        for (uint64_t done = 0; done < memberSize; done += chunk.size()) WriteAll(fd, chunk.data(), chunk.size());
    }
    WriteAll(fd, "\x1a\x00", 2);
    close(fd);
}

// Runs argv with its output thrown away; seconds of wall time.
double TimeProcess(const std::vector<std::string>& args) {
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
    return s;
}

bool ScanOnce(const std::string& path) {
    std::string failure;
    bool ok = zk::ScanArchive(path, path, false, failure);
    if (!ok) std::fprintf(stderr, "catalog read failed: %s\n", failure.c_str());
    return ok;
}

// The shell's catalog read in this process, its console output going to the grid (the
// throttled screen flushes are sent to /dev/null).
double TimeInProcess(const std::string& path) {
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    auto t0 = Clock::now();
    bool ok = ScanOnce(path);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    dup2(saved, 1);
    close(saved);
    close(null);
    return ok ? s : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Row {
    std::string name;
    double seconds;
};

void Bench(const std::string& title, const std::string& path, const std::string& self,
           const std::string& empty, int runs) {
    auto median = [&](auto fn) {
        double warm = fn();  // warm-up
        std::vector<double> t;
        const int n = warm > 0.5 ? 3 : runs;  // a tool that takes seconds is timed thrice
        for (int i = 0; i < n; ++i) {
            double s = fn();
            if (s < 0) return -1.0;
            t.push_back(s);
        }
        return Median(t);
    };
    std::vector<Row> rows = {
        {"catalog read (in process)", median([&] { return TimeInProcess(path); })},
        {"catalog read (own process)", median([&] { return TimeProcess({self, "--scan", path}); })},
        {"  of which process start-up", median([&] { return TimeProcess({self, "--scan", empty}); })},
        {"arc l", median([&] { return TimeProcess({"arc", "l", path}); })},
        {"nomarch -l", median([&] { return TimeProcess({"nomarch", "-l", path}); })},
        {"lsar", median([&] { return TimeProcess({"lsar", path}); })},
    };
    TimeInProcess(path);  // for the member count below
    std::printf("\n%s (%s, %d members read)\n", title.c_str(), path.c_str(), zk::Catalog.MembersRead);
    std::printf("  %-28s %12s %14s %14s\n", "", "median ms", "x in-process", "x own-process");
    for (const Row& r : rows) {
        if (r.seconds < 0) {
            std::printf("  %-28s %12s\n", r.name.c_str(), "failed");
            continue;
        }
        std::printf("  %-28s %12.3f %14.1f %14.1f\n", r.name.c_str(), r.seconds * 1e3,
                    r.seconds / rows[0].seconds, r.seconds / rows[1].seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = "/tmp";
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--scan") && i + 1 < argc) return ScanOnce(argv[i + 1]) ? 0 : 1;
        if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) dir = argv[++i];
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    }
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;

    const std::string many = dir + "/zk_bench_900.arc";
    const std::string huge = dir + "/zk_bench_1gib.arc";
    MakeManyMembers(many, 900);
    std::printf("making %s (1 GiB) ...\n", huge.c_str());
    std::fflush(stdout);
    MakeHugeArchive(huge);
    const std::string empty = dir + "/zk_bench_empty.arc";
    close(open(empty.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    Bench("900 members", many, self, empty, runs);
    Bench("1 GiB, 4 members", huge, self, empty, runs);
    return 0;
}
