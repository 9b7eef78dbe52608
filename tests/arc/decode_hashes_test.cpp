// Every test archive and every fuzz-corpus input decoded and compared with what the decoders
// gave when the table decode_hashes.txt was taken: a hash of each member's output bytes and of
// what the decoder reported (result, detail, bytes written, CRC). A decoder that is made
// faster must give the same bytes and the same reports for all of them.
//
// The table is written, not compared, when ZK_UPDATE_DECODE_HASHES=1 is set:
//   ZK_UPDATE_DECODE_HASHES=1 build/tests/programs/arc_tests --gtest_filter='DecodeHashes.*'
// Do that only for new inputs or for a change of result that is meant; the table's diff then
// shows which inputs changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "arc/arc.h"
#include "decode_input.h"

namespace zk::arc {
namespace {

namespace fs = std::filesystem;

// A 64-bit hash of a byte stream that does not depend on how the stream is cut into blocks:
// whole eight-byte words are mixed in as they complete.
struct StreamHash {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    uint64_t word = 0;
    unsigned have = 0;  // bytes in word
    uint64_t bytes = 0;

    void Mix(uint64_t v) {
        h ^= v;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    void Add(const uint8_t* p, size_t n) {
        bytes += n;
        while (n && have) {
            word |= static_cast<uint64_t>(*p++) << (8 * have);
            --n;
            if (++have == 8) {
                Mix(word);
                word = 0;
                have = 0;
            }
        }
        for (; n >= 8; n -= 8, p += 8) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            Mix(v);
        }
        while (n--) word |= static_cast<uint64_t>(*p++) << (8 * have++);
    }
    void Add(const std::string& s) { Add(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
    uint64_t Done() const {
        StreamHash c = *this;
        c.Mix(c.word ^ c.bytes << 8 ^ c.have);
        return c.h;
    }
};

bool HashOut(void* ctx, const uint8_t* p, size_t n) {
    static_cast<StreamHash*>(ctx)->Add(p, n);
    return true;
}

const char* ResultWord(DecodeResult r) {
    switch (r) {
        case DecodeResult::Ok: return "ok";
        case DecodeResult::BadCrc: return "crc";
        case DecodeResult::Short: return "short";
        case DecodeResult::Long: return "long";
        case DecodeResult::Padded: return "padded";
        case DecodeResult::Corrupt: return "corrupt";
        case DecodeResult::Unsupported: return "unknown";
        case DecodeResult::ReadError: return "read";
        case DecodeResult::WriteError: return "write";
    }
    return "?";
}

// What one input gave: a hash over every member's report and output, and the results in
// order, run-length coded ("ok*3 crc"), so that the table says what each input holds.
struct Record {
    StreamHash all;
    std::vector<std::pair<std::string, int>> results;

    void Add(uint8_t method, const DecodeReport& r, const StreamHash& out) {
        std::ostringstream s;
        s << unsigned{method} << ' ' << ResultWord(r.result) << ' ' << r.detail << ' ' << r.written
          << ' ' << r.crc << ' ' << out.Done() << '\n';
        all.Add(s.str());
        const std::string word = ResultWord(r.result);
        if (!results.empty() && results.back().first == word) {
            ++results.back().second;
        } else {
            results.emplace_back(word, 1);
        }
    }
    std::string Line() const {
        std::ostringstream s;
        s << std::hex;
        s.width(16);
        s.fill('0');
        s << all.Done() << std::dec;
        if (results.empty()) s << " none";
        for (const auto& [word, n] : results) {
            s << ' ' << word;
            if (n > 1) s << '*' << n;
        }
        return s.str();
    }
};

// Keeps decoding of damaged sizes short; no test input holds a member this large.
constexpr uint32_t kCap = fuzz::kDecodeSizeCap;

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every member the walk finds, decoded from the file as extraction does, with one decoder for
// the archive.
std::string ArchiveLine(const fs::path& p) {
    const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open";
    Decoder d;
    ArchiveWalk w;
    WalkBegin(w, fd, fs::file_size(p));
    MemberHeader h;
    Record rec;
    while (WalkNext(w, h) == WalkStatus::Member) {
        MemberHeader capped = h;
        capped.origSize = h.origSize % kCap;
        StreamHash out;
        rec.Add(h.method, DecodeMember(d, fd, capped, HashOut, &out), out);
    }
    close(fd);
    return rec.Line();
}

// A decode-corpus input, read as the fuzz target reads it.
std::string DecodeInputLine(const fs::path& p) {
    const std::string s = ReadAll(p);
    Record rec;
    fuzz::DecodeInput in;
    if (fuzz::ReadDecodeInput(reinterpret_cast<const uint8_t*>(s.data()), s.size(), in)) {
        Decoder d;
        StreamHash out;
        rec.Add(in.method, DecodeBuffer(d, in.method, in.data, in.n, in.origSize, 0, HashOut, &out),
                out);
    }
    return rec.Line();
}

const fs::path kRoot = ZK_SOURCE_DIR;
const fs::path kTable = kRoot / "tests/arc/decode_hashes.txt";

bool IsArchiveName(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext == ".arc";
}

// The inputs and what they decode to now, by path from the source root.
std::map<std::string, std::string> CurrentLines() {
    std::map<std::string, std::string> lines;
    auto each = [&](const fs::path& dir, bool archivesOnly, auto line) {
        if (!fs::exists(dir)) return;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file() || (archivesOnly && !IsArchiveName(e.path()))) continue;
            lines[fs::relative(e.path(), kRoot).string()] = line(e.path());
        }
    };
    for (const char* dir : {"tests", "samples", "fuzz/seeds"}) each(kRoot / dir, true, ArchiveLine);
    for (const char* dir : {"fuzz/corpus/walk", "fuzz/corpus/catalog"})
        each(kRoot / dir, false, ArchiveLine);
    each(kRoot / "fuzz/corpus/decode", false, DecodeInputLine);
    return lines;
}

TEST(DecodeHashes, EveryFixtureAndCorpusInputDecodesAsBefore) {
    const std::map<std::string, std::string> now = CurrentLines();
    ASSERT_FALSE(now.empty());
    const char* update = std::getenv("ZK_UPDATE_DECODE_HASHES");
    if (update && std::string(update) == "1") {
        std::ofstream f(kTable);
        f << "# input  hash of every member's output and report  results in order\n";
        for (const auto& [path, line] : now) f << path << ' ' << line << '\n';
        ASSERT_TRUE(f.good()) << kTable;
        GTEST_SKIP() << "wrote " << kTable;
    }
    std::ifstream f(kTable);
    ASSERT_TRUE(f) << kTable;
    std::map<std::string, std::string> was;
    for (std::string row; std::getline(f, row);) {
        if (row.empty() || row[0] == '#') continue;
        const size_t sp = row.find(' ');
        was[row.substr(0, sp)] = row.substr(sp + 1);
    }
    for (const auto& [path, line] : was) {
        const auto it = now.find(path);
        if (it == now.end()) {
            ADD_FAILURE() << path << ": in the table but no longer an input";
        } else {
            EXPECT_EQ(it->second, line) << path;
        }
    }
    for (const auto& [path, line] : now)
        EXPECT_TRUE(was.count(path))
            << path << ": not in the table (" << line << "); add it with ZK_UPDATE_DECODE_HASHES=1";
}

}  // namespace
}  // namespace zk::arc
