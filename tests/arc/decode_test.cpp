// The member decoders, on hand-made data: known vectors, the edge cases real archives hold,
// and damaged data that must be reported, not decoded.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "arc/arc.h"
#include "arc_test_util.h"

namespace zk::arc {
namespace {

using arctest::Append;
using arctest::Bytes;
using arctest::CrcOf;
using arctest::Decoded;
using arctest::DecodeWith;
using arctest::PackLsb;

// Decodes and expects exactly `want` back, checked against its own CRC and length.
Decoded Expect(uint8_t method, const std::string& data, const std::string& want) {
    static Decoder d;
    return DecodeWith(d, method, data, static_cast<uint32_t>(want.size()), CrcOf(want));
}

uint16_t BitwiseCrc(uint16_t crc, const std::string& s) {
    for (unsigned char c : s) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

TEST(Crc16, CheckValueAndBlocks) {
    const std::string s = "123456789";
    EXPECT_EQ(CrcOf(s), 0xBB3D);
    EXPECT_EQ(CrcOf(""), 0);
    // Every length around the sizes where the folded path starts and its 64- and 16-byte steps,
    // from a non-zero running CRC too, against the bit-at-a-time definition.
    std::string data;
    for (int i = 0; i < 5000; ++i) data += static_cast<char>((i * 2654435761u) >> 13);
    for (size_t n = 0; n < data.size(); n += (n < 600 ? 1 : 997)) {
        const std::string part = data.substr(5, n);
        ASSERT_EQ(CrcOf(part), BitwiseCrc(0, part)) << n;
        ASSERT_EQ(Crc16(0x1234, reinterpret_cast<const uint8_t*>(part.data()), n),
                  BitwiseCrc(0x1234, part))
            << n;
    }
    // Any split gives the same CRC as one call (the 8-byte steps and the byte tail agree).
    std::string big;
    for (int i = 0; i < 1000; ++i) big += static_cast<char>(i * 7 + i / 13);
    uint16_t whole = CrcOf(big);
    for (size_t cut : {1u, 7u, 8u, 9u, 500u}) {
        uint16_t c = Crc16(0, reinterpret_cast<const uint8_t*>(big.data()), cut);
        c = Crc16(c, reinterpret_cast<const uint8_t*>(big.data()) + cut, big.size() - cut);
        EXPECT_EQ(c, whole) << cut;
    }
}

struct Vector {
    uint8_t method;
    const char* data;
    std::string want;
};

TEST(Decode, KnownVectors) {
    const std::vector<Vector> vectors = {
        {2, "31 32 33", "123"},
        {1, "31 32 33", "123"},
        {3, "44 90 64 41 90 00 90 05", std::string(100, 'D') + "A\x90" + "AAAA"},
        {3, "41 90 90 42", std::string(144, 'A') + "B"},
        {3, "42 90 FF 90 FF", std::string(509, 'B')},  // run codes chain onto the same byte
        {3, "41 90 01", "A"},                          // a count of one adds nothing
        {3, "41 42 90", "AB"},                         // a flag byte at the very end is ignored
        {3, "90 05", std::string(4, '\0')},            // a run before any literal repeats 0
        {4, "02 00 BE FF 01 00 BD FF FF FE 32", "ABA"},
        {5, "0A 50", "A"},
        {5, "89 00 95 19 6D 31", std::string(10, 'a')},
        {7, "84 00", "A"},
        {7, "46 07 A1 DC 2A C3", std::string(10, 'a')},
        {8, "0C 41 84 04 1C 08", "ABABABA"},
        {9, "41 84 04 1C 08", "ABABABA"},
    };
    for (const Vector& v : vectors) {
        Decoded d = Expect(v.method, Bytes(v.data), v.want);
        EXPECT_EQ(d.r.result, DecodeResult::Ok)
            << int{v.method} << " " << v.data << " " << DescribeResult(d.r);
        EXPECT_EQ(d.out, v.want) << int{v.method} << " " << v.data;
    }
}

TEST(Decode, RunStateStartsFreshForEachMember) {
    Decoder d;
    ASSERT_EQ(DecodeWith(d, 3, "A", 1, CrcOf("A")).r.result, DecodeResult::Ok);
    Decoded second = DecodeWith(d, 3, Bytes("90 03"), 2, CrcOf(std::string(2, '\0')));
    EXPECT_EQ(second.out, std::string(2, '\0'));
}

TEST(Decode, SqueezeEndsAtEndOfDataAndAtOriginalSize) {
    // Tree: 0 -> 'A', 1 -> node 1; node 1: 0 -> 'B', 1 -> END.
    const std::string tree = Bytes("02 00 BE FF 01 00 BD FF FF FE");
    // A B A B A fill seven bits; the eighth is the first bit of END, and the data stop there.
    Decoded cut = Expect(4, tree + "\x92", "ABABA");
    EXPECT_EQ(cut.r.result, DecodeResult::Ok);
    EXPECT_EQ(cut.out, "ABABA");
    // Extra output (arc repeats a final run) is cut at the original size and is no error.
    Decoded capped = Expect(4, tree + "\x32", "AB");
    EXPECT_EQ(capped.r.result, DecodeResult::Ok);
    EXPECT_EQ(capped.out, "AB");
    // A tree with no nodes holds only END.
    EXPECT_EQ(Expect(4, Bytes("00 00 00"), "").r.result, DecodeResult::Ok);
    // Long codes go past the first-level lookup table: a chain of 20 nodes, symbol k at depth k+1.
    std::string chain = Bytes("14 00");
    for (int k = 0; k < 20; ++k) {
        const int leaf = -(k + 1) - 1;  // symbol k + 1
        const int next = k == 19 ? -257 : k + 1;
        for (int v : {leaf, next})
            chain += static_cast<char>(v & 0xFF), chain += static_cast<char>((v >> 8) & 0xFF);
    }
    // Symbol 20 (depth 20 code: nineteen 1s then a 0), then END (twenty 1s).
    std::string bits = std::string(19, '1') + "0" + std::string(20, '1');
    std::string data;
    for (size_t i = 0; i < bits.size(); i += 8) {
        unsigned b = 0;
        for (size_t j = 0; j < 8 && i + j < bits.size(); ++j) b |= (bits[i + j] == '1') << j;
        data += static_cast<char>(b);
    }
    Decoded deep = Expect(4, chain + data, std::string(1, '\x14'));
    EXPECT_EQ(deep.r.result, DecodeResult::Ok) << DescribeResult(deep.r);
    EXPECT_EQ(deep.out, std::string(1, '\x14'));
}

TEST(Decode, LzwSkipsTheRestOfTheGroupAfterClear) {
    // 'A', CLEAR as the second code of its group, padding for the other six, then 'B' 'C'.
    std::string data =
        PackLsb({0x41, 256, 0x155, 0x155, 0x155, 0x155, 0x155, 0x155, 0x42, 0x43}, 9);
    Decoded d = Expect(9, data, "ABC");
    EXPECT_EQ(d.r.result, DecodeResult::Ok) << DescribeResult(d.r);
    EXPECT_EQ(d.out, "ABC");
    // CLEAR again as the new table's first code: that whole group is padding too; then a
    // table whose first group is also the data's last, short one.
    data = PackLsb({0x41, 256, 0x155, 0x155, 0x155, 0x155, 0x155, 0x155, 256, 0x155, 0x155, 0x155,
                    0x155, 0x155, 0x155, 0x155, 0x42, 0x43, 0x101},
                   9);
    d = Expect(9, data, "ABCBC");
    EXPECT_EQ(d.r.result, DecodeResult::Ok) << DescribeResult(d.r);
    EXPECT_EQ(d.out, "ABCBC");
}

struct Damage {
    const char* what;
    uint8_t method;
    std::string data;
    uint32_t orig;
    DecodeResult want;
};

TEST(Decode, DamagedDataIsReported) {
    const std::vector<Damage> cases = {
        {"tree with 257 nodes", 4, Bytes("01 01"), 5, DecodeResult::Corrupt},
        {"child index past the tree", 4, Bytes("01 00 05 00 FE FF 00"), 5, DecodeResult::Corrupt},
        {"leaf below the end symbol", 4, Bytes("01 00 FD FE FE FF 00"), 5, DecodeResult::Corrupt},
        {"tree cut short", 4, Bytes("02 00 BE FF"), 5, DecodeResult::Corrupt},
        {"no tree at all", 4, "", 5, DecodeResult::Corrupt},
        {"max bits not 12", 8, Bytes("0D 41 84 04 1C 08"), 7, DecodeResult::Corrupt},
        {"method 8 without data", 8, "", 7, DecodeResult::Corrupt},
        {"code beyond next free", 9, PackLsb({0x41, 0x105}, 9), 7, DecodeResult::Corrupt},
        {"first code not a byte", 9, PackLsb({0x101, 0x41}, 9), 7, DecodeResult::Corrupt},
        {"first code after CLEAR not a byte", 9, PackLsb({0x41, 256, 0, 0, 0, 0, 0, 0, 0x102}, 9),
         7, DecodeResult::Corrupt},
        {"old crunch first code not a root", 5, Bytes("00 10"), 3, DecodeResult::Corrupt},
        {"old crunch code not in table", 5, Bytes("0A 50 01"), 3, DecodeResult::Corrupt},
        {"stored longer than its header", 2, "ABC", 2, DecodeResult::Long},
        {"run past the original size", 3, Bytes("41 90 FF"), 10, DecodeResult::Long},
        {"LZW output past the original size", 9, Bytes("41 84 04 1C 08"), 3, DecodeResult::Long},
        {"stored shorter than its header", 2, "AB", 3, DecodeResult::Short},
        {"squeezed data end early", 4, Bytes("02 00 BE FF 01 00 BD FF FF FE 32"), 9,
         DecodeResult::Short},
        {"method 12", 12, "AB", 2, DecodeResult::Unsupported},
        {"method 20 (an information item)", 20, "AB", 2, DecodeResult::Unsupported},
    };
    Decoder d;
    for (const Damage& c : cases) {
        std::string out;
        DecodeReport r = DecodeBuffer(d, c.method, reinterpret_cast<const uint8_t*>(c.data.data()),
                                      c.data.size(), c.orig, 0, Append, &out);
        EXPECT_EQ(r.result, c.want) << c.what << ": " << DescribeResult(r);
        EXPECT_LE(out.size(), c.orig) << c.what;
    }
    // Right length, wrong CRC.
    std::string out;
    DecodeReport r =
        DecodeBuffer(d, 2, reinterpret_cast<const uint8_t*>("ABC"), 3, 3, 0x1234, Append, &out);
    EXPECT_EQ(r.result, DecodeResult::BadCrc);
}

TEST(Decode, WriterFailureIsReported) {
    Decoder d;
    auto refuse = [](void*, const uint8_t*, size_t) { return false; };
    DecodeReport r = DecodeBuffer(d, 2, reinterpret_cast<const uint8_t*>("ABC"), 3, 3, CrcOf("ABC"),
                                  refuse, nullptr);
    EXPECT_EQ(r.result, DecodeResult::WriteError);
}

// An LZW encoder in the manner of methods 8 and 9: codes grow from 9 bits as the decoder
// expects them, and with clearEvery a CLEAR follows that many input bytes, its group of
// eight padded out.
std::string LzwEncode(const std::string& in, int maxBits, size_t clearEvery = 0) {
    std::string out;
    uint64_t acc = 0;
    int n = 0;
    int width = 9;
    unsigned count = 0;      // codes in the current group of eight
    unsigned decNext = 257;  // the decoder's next free code
    bool first = true;
    auto emit = [&](unsigned code) {
        if (decNext > (1u << width) - 1 && width < maxBits) ++width;
        acc |= uint64_t{code} << n;
        n += width;
        while (n >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            n -= 8;
        }
        count = (count + 1) & 7;
        if (!first && decNext < (1u << maxBits)) ++decNext;
        first = false;
    };
    std::map<std::pair<int, unsigned char>, unsigned> dict;
    unsigned next = 257;
    int w = -1;
    size_t sinceClear = 0;
    for (unsigned char c : in) {
        if (clearEvery && sinceClear == clearEvery) {
            emit(static_cast<unsigned>(w));
            emit(256);
            for (; count; count = (count + 1) & 7) n += width;  // padding bits (zeros)
            while (n >= 8) {
                out += static_cast<char>(acc & 0xFF);
                acc >>= 8;
                n -= 8;
            }
            dict.clear();
            next = 257;
            decNext = 257;
            width = 9;
            first = true;
            w = -1;
            sinceClear = 0;
        }
        ++sinceClear;
        if (w < 0) {
            w = c;
            continue;
        }
        auto it = dict.find({w, c});
        if (it != dict.end()) {
            w = static_cast<int>(it->second);
            continue;
        }
        emit(static_cast<unsigned>(w));
        if (next < (1u << maxBits)) dict[{w, c}] = next++;
        w = c;
    }
    if (w >= 0) emit(static_cast<unsigned>(w));
    if (n) out += static_cast<char>(acc & 0xFF);
    return out;
}

// Text with random changes: fills the table, with strings longer than an entry holds inline.
std::string VariedText(size_t size, uint32_t seed) {
    std::string s;
    uint32_t x = seed;
    const std::string words[] = {"the archive ", "member ",       "of the ",
                                 "decoder ",     "string table ", "\n"};
    while (s.size() < size) {
        x = x * 1103515245 + 12345;
        s += words[(x >> 16) % 6];
        if ((x >> 8) % 7 == 0) s += static_cast<char>('a' + (x >> 20) % 26);
    }
    s.resize(size);
    return s;
}

TEST(Decode, LzwLongStringsAndFullTablesAcrossBlocks) {
    // Each input is far larger than the decoder's blocks, so strings of every length are cut
    // at block ends: runs give strings of hundreds of bytes and codes defined as they are
    // used; varied text fills the table and keeps decoding with it full.
    std::string runs = std::string(300000, 'a') + std::string(100000, 'b') + VariedText(50000, 3) +
                       std::string(200000, 'a');
    const std::string text = VariedText(600000, 7);
    struct Case {
        const char* what;
        const std::string& data;
        size_t clearEvery;
    };
    const Case cases[] = {{"runs", runs, 0}, {"text", text, 0}, {"text, cleared", text, 70001}};
    for (const Case& c : cases) {
        for (int maxBits : {12, 13}) {
            std::string packed = LzwEncode(c.data, maxBits, c.clearEvery);
            if (maxBits == 12) packed.insert(packed.begin(), '\x0C');
            // No 0x90 in the data, so the run-length layer of method 8 passes it unchanged.
            Decoded d = Expect(maxBits == 12 ? 8 : 9, packed, c.data);
            EXPECT_EQ(d.r.result, DecodeResult::Ok)
                << c.what << " " << maxBits << ": " << DescribeResult(d.r);
            EXPECT_TRUE(d.out == c.data)
                << c.what << " " << maxBits << ": " << d.out.size() << " bytes";
        }
    }
}

TEST(Names, OnlyPlainFileNamesPass) {
    struct Case {
        std::string name;
        bool plain;
    } cases[] = {
        {"README.DOC", true},
        {"A", true},
        {"NAME1234.EXT", true},
        {".PROFILE", true},
        {"..X", true},
        {"C:DOS.TXT", true},
        {"\x80\x81.TXT", true},  // code page 437 letters
        {"", false},
        {".", false},
        {"..", false},
        {"A/B", false},
        {"../EVIL", false},
        {"..\\EVIL", false},
        {"A\\B", false},
        {"/ETC", false},
        {std::string("A\nB"), false},
        {std::string("A\x01"), false},
        {std::string("A\x1b"), false},
        {std::string("\x7f"), false},
        {std::string("A\x7f"), false},
        {"*.TXT", false},
        {"A?.DOC", false},
        {"?", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

// The shell opens a member named so as an inner archive, and --check reports a file named so
// even when it holds none.
TEST(NamedLikeArchive, TheFamilysFourExtensionsInAnyCase) {
    for (const char* yes : {"GAMES.ARC", "games.arc", "Old.Ark", "X.PAK", "a.spk", ".ARC",
                            "dir/sub/TOOLS.ARC", "dir.x/TOOLS.pak"})
        EXPECT_TRUE(NamedLikeArchive(yes)) << yes;
    for (const char* no :
         {"ARC", "XARC", "X.ARCH", "X.AR", "X.ZIP", "TOOLS.ARC/README", "X.ARC.BAK", ""})
        EXPECT_FALSE(NamedLikeArchive(no)) << no;
}

}  // namespace
}  // namespace zk::arc
