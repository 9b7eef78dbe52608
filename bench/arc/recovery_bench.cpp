// What recovery from damage costs and what it gives back.
//
// Cost: the header walk over a 10 MiB archive (1,000 members of text and binaries, stored as
// arc stores what it cannot shrink) without recovery, with recovery but undamaged, and with
// recovery when the first header's marker is zeroed (the search then proves the next header
// and walks the chains after it); best of several runs, in milliseconds and MB/s; then the
// worst case, files of 5 and 10 MB full of false plausible headers, whose times show the
// search linear. And
// `pkxarc -t` on the undamaged archive and on the damaged one, whole processes (medians; with
// valgrind also instructions per byte, the steadier figure on a busy machine).
//
// Yield: damaged copies of archives made by Debian's arc (small text files; the committed
// fixtures real.arc and many.arc), one damage at each member in turn: marker zeroed, junk
// inserted before the header, a byte of the stored size garbled, the file cut inside the
// member. Each copy is extracted by pkxarc and by `arc xo`; the figures are the share of the
// untouched members (none of whose header or data bytes changed) that came back byte for
// byte, and how many files were written that are no member's bytes.
//   recovery_bench [--runs N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "arc/arc.h"
#include "bench_util.h"
#include "support.h"

namespace fs = std::filesystem;
namespace bench = zk::bench;

namespace {

const std::string kPkxarc = bench::Program("ZK_PKXARC", ZK_PKXARC);

// The members' stamp: 1 Jan 1990, 12:00.
constexpr uint16_t kDate = ((1990 - 1980) << 9) | (1 << 5) | 1, kTime = 12 << 11;

// A stored member as arc writes one.
std::string StoredMember(const std::string& name, const std::string& data) {
    return zk::test::ArcMember({.name = name, .data = data, .date = kDate, .time = kTime});
}

struct Member {
    std::string name, data;
    uint64_t from = 0, to = 0;  // its header and data in the archive
};

// The members of the archive at path as the plain walk finds them, with their bytes.
std::vector<Member> MembersOf(const fs::path& path) {
    std::vector<Member> out;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    zk::arc::Decoder d;
    zk::arc::ArchiveWalk w;
    zk::arc::WalkBegin(w, fd, fs::file_size(path));
    zk::arc::MemberHeader h;
    while (zk::arc::WalkNext(w, h) == zk::arc::WalkStatus::Member) {
        Member m{h.name, "", h.headerOffset, h.dataOffset + h.storedSize};
        zk::arc::DecodeMember(
            d, fd, h,
            [](void* ctx, const uint8_t* p, size_t n) {
                static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(p), n);
                return true;
            },
            &m.data);
        out.push_back(m);
    }
    close(fd);
    return out;
}

// Milliseconds of the best of runs walks over the file (headers only), with or without
// recovery; the walk's members and skips come back in found.
double WalkMs(const fs::path& path, bool recover, int runs, size_t& members, size_t& skips) {
    double best = 1e30;
    zk::arc::Decoder d;
    for (int r = 0; r < runs; ++r) {
        const int fd = open(path.c_str(), O_RDONLY);
        const auto t0 = std::chrono::steady_clock::now();
        zk::arc::ArchiveWalk w;
        zk::arc::WalkBegin(w, fd, fs::file_size(path), recover ? &d : nullptr);
        zk::arc::MemberHeader h;
        zk::arc::WalkStatus s;
        members = 0;
        while ((s = zk::arc::WalkNext(w, h)) == zk::arc::WalkStatus::Member ||
               s == zk::arc::WalkStatus::Skipped)
            if (s == zk::arc::WalkStatus::Member) ++members;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        skips = w.findings.skips.size();
        close(fd);
        best = std::min(best, ms);
    }
    return best;
}

void Cost(const fs::path& dir, int runs) {
    std::string archive;
    const std::string text = bench::DocText(5u << 20), bin = bench::Binaries(5u << 20);
    const size_t each = 10 * 1024;
    for (size_t i = 0; i * each < (10u << 20); ++i) {
        const std::string& from = i % 2 ? bin : text;
        const size_t at = (i / 2 * each) % (from.size() - each);
        char name[16];
        std::snprintf(name, sizeof name, "M%04zu.DAT", i);
        archive += StoredMember(name, from.substr(at, each));
    }
    archive += zk::test::ArcEnd();
    const fs::path whole = dir / "whole.arc", damaged = dir / "damaged.arc";
    bench::WriteFile(whole, archive);
    archive[0] = 0;
    bench::WriteFile(damaged, archive);
    const double mb = static_cast<double>(archive.size()) / 1e6;
    std::printf("Search cost: %.1f MB archive, %zu-byte members (best of %d)\n", mb, each, runs);
    std::printf("  %-40s %9s %9s %8s %6s\n", "walk", "ms", "MB/s", "members", "skips");
    struct Row {
        const char* what;
        const fs::path* file;
        bool recover;
    } rows[] = {{"plain walk, undamaged", &whole, false},
                {"recovering walk, undamaged", &whole, true},
                {"recovering walk, first marker zeroed", &damaged, true}};
    for (const Row& r : rows) {
        size_t members = 0, skips = 0;
        const double ms = WalkMs(*r.file, r.recover, runs, members, skips);
        std::printf("  %-40s %9.2f %9.0f %8zu %6zu\n", r.what, ms, mb / (ms / 1000), members,
                    skips);
    }
    // The worst the search meets: a file full of plausible headers (crunched, 4,000 bytes of
    // random data each, one every 97 bytes) that no next header proves, so each is decoded,
    // within the search's ration. Twice the bytes should take about twice the time.
    uint32_t seed = 12345;
    for (size_t n : {5u << 20, 10u << 20}) {
        std::string file;
        while (file.size() < n) {
            std::string h = zk::test::ArcHeader({.name = "FALSE.TXT",
                                                 .method = 8,
                                                 .stored = 4000,
                                                 .length = 8000,
                                                 .crc = 0x7A7A,
                                                 .date = kDate,
                                                 .time = kTime});
            for (int i = 0; i < 68; ++i) {
                seed = seed * 1103515245u + 12345u;
                h += static_cast<char>(seed >> 24);
            }
            file += h;
        }
        file += std::string(4096, 'x');
        const fs::path hostile = dir / "hostile.arc";
        bench::WriteFile(hostile, file);
        size_t members = 0, skips = 0;
        const double ms = WalkMs(hostile, true, 1, members, skips);
        const double fmb = static_cast<double>(file.size()) / 1e6;
        char what[64];
        std::snprintf(what, sizeof what, "recovering walk, %.0f MB of false headers", fmb);
        std::printf("  %-40s %9.2f %9.0f %8zu %6zu\n", what, ms, fmb / (ms / 1000), members, skips);
    }
    std::printf("  %-40s %9s %9s %8s\n", "pkxarc -t (whole process)", "ms", "MB/s", "Ir/B");
    for (const fs::path* f : {&whole, &damaged}) {
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r)
            ms.push_back(bench::Run(dir, {kPkxarc, "-t", f->string()}).seconds * 1000);
        const bench::Spread sp = bench::SpreadOf(ms);
        const double ir =
            bench::InstructionsPerByte(dir, kPkxarc, *f, static_cast<size_t>(archive.size()));
        char irText[16] = "-";  // callgrind's count is taken of runs that end with 0
        if (ir >= 0) std::snprintf(irText, sizeof irText, "%.2f", ir);
        std::printf("  %-40s %9s %9.0f %8s\n", f == &whole ? "undamaged" : "first marker zeroed",
                    bench::Show(sp, 1).c_str(), mb / (sp.median / 1000), irText);
    }
}

struct Tally {
    size_t untouched = 0, back = 0, wrong = 0, copies = 0;
};

// Extracts the copy with each tool and counts what came back.
void Judge(const fs::path& dir, const std::string& bytes, const std::vector<Member>& members,
           uint64_t from, uint64_t to, Tally& pk, Tally& arc) {
    const fs::path copy = dir / "COPY.ARC";
    bench::WriteFile(copy, bytes);
    std::map<std::string, const Member*> byName;
    for (const Member& m : members) byName[m.name] = &m;
    for (int tool = 0; tool < 2; ++tool) {
        Tally& t = tool == 0 ? pk : arc;
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        if (tool == 0)
            bench::Run(out, {kPkxarc, copy.string(), out.string() + "/"});
        else
            bench::Run(out, {"arc", "xo", copy.string()});
        ++t.copies;
        for (const Member& m : members) {
            const bool touched = to == UINT64_MAX ? m.to > from : m.from < to && m.to > from;
            if (touched) continue;
            ++t.untouched;
            std::error_code ec;
            if (fs::exists(out / m.name, ec) && bench::ReadFile(out / m.name) == m.data) ++t.back;
        }
        for (const auto& e : fs::directory_iterator(out)) {
            const std::string name = e.path().filename().string();
            std::string upper = name;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const auto it = byName.find(upper);
            if (it == byName.end() || bench::ReadFile(e.path()) != it->second->data) ++t.wrong;
        }
    }
}

void Yield(const fs::path& dir) {
    std::vector<std::pair<std::string, fs::path>> archives;
    if (bench::HaveTool("arc") &&
        bench::ArcOf(dir / "SMALL.ARC", dir / "staging", bench::SmallDocFiles(40)))
        archives.push_back({"40 small text files (arc a)", dir / "SMALL.ARC"});
    for (const char* f : {"real.arc", "many.arc"})
        archives.push_back({std::string(f) + " (fixture, arc a)", fs::path(ZK_ARC_FIXTURES) / f});
    if (!bench::HaveTool("arc")) {
        std::printf("Yield: Debian's arc is not installed\n");
        return;
    }
    std::printf(
        "\nYield: untouched members back byte for byte, and files written that are no "
        "member's bytes\n");
    std::printf("  %-32s %-22s %16s %6s %16s %6s\n", "archive", "damage", "pkxarc", "wrong", "arc",
                "wrong");
    Tally allPk, allArc;
    for (const auto& [label, path] : archives) {
        const std::string bytes = bench::ReadFile(path);
        const std::vector<Member> members = MembersOf(path);
        const char* kinds[] = {"marker zeroed", "junk before a header", "size garbled",
                               "cut inside a member"};
        for (int k = 0; k < 4; ++k) {
            Tally pk, arc;
            for (const Member& m : members) {
                const uint64_t at = m.from;
                std::string b = bytes;
                uint64_t from = at, to = at + 1;
                switch (k) {
                    case 0: b[at] = 0; break;
                    case 1:
                        b = bytes.substr(0, at) + "junk" + bytes.substr(at);
                        to = at;
                        break;
                    case 2:
                        b[at + 16] = static_cast<char>(b[at + 16] ^ 0x5A);
                        from = at + 16;
                        to = at + 17;
                        break;
                    case 3:
                        from = (m.from + m.to) / 2 + 1;
                        b = bytes.substr(0, from);
                        to = UINT64_MAX;
                        break;
                }
                Judge(dir, b, members, from, to, pk, arc);
            }
            auto share = [](const Tally& t) {
                char s[32];
                std::snprintf(s, sizeof s, "%zu/%zu %5.1f%%", t.back, t.untouched,
                              t.untouched ? 100.0 * t.back / t.untouched : 100.0);
                return std::string(s);
            };
            std::printf("  %-32s %-22s %16s %6zu %16s %6zu\n", label.c_str(), kinds[k],
                        share(pk).c_str(), pk.wrong, share(arc).c_str(), arc.wrong);
            for (Tally* t : {&allPk, &allArc}) {
                const Tally& add = t == &allPk ? pk : arc;
                t->untouched += add.untouched;
                t->back += add.back;
                t->wrong += add.wrong;
            }
        }
    }
    std::printf("  %-55s %5.1f%% %6zu %9s %5.1f%% %6zu\n", "all",
                100.0 * allPk.back / allPk.untouched, allPk.wrong, "",
                100.0 * allArc.back / allArc.untouched, allArc.wrong);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = bench::NumberOption<int>(argc, argv, "--runs", 5);
    const fs::path dir = bench::MakeScratchDir("zk-recovery-bench-");
    Cost(dir, std::max(runs, 1));
    Yield(dir);
    fs::remove_all(dir);
    return 0;
}
