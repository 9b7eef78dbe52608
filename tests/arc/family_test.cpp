// The crushed, distilled and compress decoders: published vectors, round trips through our
// own encoders (whose output unar accepts), and damaged data that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arc/arc.h"
#include "arc_test_util.h"
#include "family_encode.h"
#include "fixture_data.h"

namespace zk::arc {
namespace {

using arctest::Bytes;
using arctest::CrcOf;
using arctest::Decoded;
using arctest::DecodeWith;
using arctest::PackLsb;

Decoder& Shared() {
    static Decoder d;
    return d;
}

Decoded Expect(uint8_t method, const std::string& data, const std::string& want) {
    return DecodeWith(Shared(), method, data, static_cast<uint32_t>(want.size()), CrcOf(want));
}

std::string Times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The members of the format notes' test vectors: method, data, decoded text, header CRC.
struct Vector {
    const char* name;
    uint8_t method;
    std::string data;
    std::string want;
    uint16_t crc;
};

TEST(FamilyVectors, DecodeToTheirTextAndCrc) {
    const Vector vectors[] = {
        {"C1", 10, Bytes("82 08 bd 57 b5 06 0a 01"), "ABABABABABABABAB\r\n", 0x6067},
        {"C2", 10, Bytes("d0 94 61 c3 e6 0d 0b 90 b9 f5 4a 6a 31 09 d1 40 21 00"),
         "hello, hello, hello, hello!\r\n", 0x6004},
        {"C3", 10,
         Bytes("c2 88 19 db 2b f3 5b ab 6b ed 78 bb b0 1c cf b3 5d d7 39 4d f3 b7 de 7f c3 60 00"),
         Times("abc", 56), 0x30FC},
        {"D1", 11, Bytes("0a 00 09 0a 2d 12 30 40 e1 c2 12 26 00 04 ec 4a 03"),
         "ABABABABABABABAB\r\n", 0x6067},
        {"D2", 11,
         Bytes("14 00 09 02 08 f0 19 44 51 27 02 06 80 14 78 08 e1 00 02 8d 1a 40 f2 00 30 80 4f "
               "78 63 b6 5d 02"),
         "hello, hello, hello, hello, hello, hello, hello!\r\n", 0x24FA},
        // A match before the start of the output reads spaces there.
        {"D3", 11,
         Bytes("10 00 09 02 08 e4 21 04 d1 26 02 05 74 ea f8 61 a0 a1 03 00 03 06 96 8e cd 9f 00"),
         std::string(40, ' ') + "indented\r\n", 0x6836},
    };
    for (const Vector& v : vectors) {
        ASSERT_EQ(CrcOf(v.want), v.crc) << v.name;
        Decoded d =
            DecodeWith(Shared(), v.method, v.data, static_cast<uint32_t>(v.want.size()), v.crc);
        EXPECT_EQ(d.r.result, DecodeResult::Ok) << v.name << ": " << DescribeResult(d.r);
        EXPECT_EQ(d.out, v.want) << v.name;
    }
}

TEST(Compress, CodesGrowAndClearSkipsItsGroup) {
    // A B 257(AB) 259(KwKwK: ABA)
    EXPECT_EQ(Expect(127, PackLsb({0x41, 0x42, 0x101, 0x103}, 9, "\x0C"), "ABABABA").out,
              "ABABABA");
    // CLEAR as the third code of its group: the five codes after it are padding.
    const std::vector<unsigned> codes = {0x41,  0x42,  256,   0x1FF, 0x1FF,
                                         0x1FF, 0x1FF, 0x1FF, 0x43,  0x44};
    Decoded d = Expect(127, PackLsb(codes, 9, "\x09"), "ABCD");
    EXPECT_EQ(d.r.result, DecodeResult::Ok) << DescribeResult(d.r);
    EXPECT_EQ(d.out, "ABCD");
    // The same member read without the skip would take 0x1FF as a code: the skip is needed.
    const std::vector<unsigned> noPad = {0x41, 0x42, 256, 0x43, 0x44};
    EXPECT_NE(Expect(127, PackLsb(noPad, 9, "\x09"), "ABCD").r.result, DecodeResult::Ok);
    // The Acorn form of the method is the same decoder.
    EXPECT_EQ(Expect(0xFF, PackLsb({0x41, 0x42, 0x101, 0x103}, 9, "\x10"), "ABABABA").out,
              "ABABABA");
}

// Strings are copied from where they were last written while that is still in the output
// kept behind the block; one last written long before is walked back through its prefixes.
// Nine-bit codes only: A, B (257 = AB), x, then each next free code (xx, xxx, ... up to 254
// x's at 511, which fills the table), that longest string again and again for more than the
// kept output and a block, and at last 257, not written since the start.
TEST(Compress, LongAgoStringsAreWalkedBack) {
    std::vector<unsigned> codes = {'A', 'B', 'x'};
    std::string want = "ABx";
    for (unsigned c = 259; c < 512; ++c) {
        codes.push_back(c);
        want += std::string(c - 257, 'x');
    }
    for (int i = 0; i < 1500; ++i) {
        codes.push_back(511);
        want += std::string(254, 'x');
    }
    codes.push_back(257);
    want += "AB";
    ASSERT_GT(want.size(), 400'000u);
    Decoded d = Expect(127, PackLsb(codes, 9, "\x09"), want);
    EXPECT_EQ(d.r.result, DecodeResult::Ok) << DescribeResult(d.r);
    EXPECT_TRUE(d.out == want);
    EXPECT_EQ(d.out.substr(d.out.size() - 4), "xxAB");
}

// Damaged members of each new method: refused, never passed as good.
TEST(FamilyDamage, IsReported) {
    const std::string c1 = Bytes("82 08 bd 57 b5 06 0a 01");
    const std::string d2 = Bytes(
        "14 00 09 02 08 f0 19 44 51 27 02 06 80 14 78 08 e1 00 02 8d 1a 40 f2 00 30 80 4f 78 63 b6 "
        "5d 02");
    const std::string d2text = "hello, hello, hello, hello, hello, hello, hello!\r\n";
    struct Case {
        const char* what;
        uint8_t method;
        std::string data;
        std::string want;
        DecodeResult result;
    };
    std::string d2badCrc = d2text;
    d2badCrc[3] = 'X';
    std::string oddPointer = d2;
    const Case cases[] = {
        {"crushed cut before its end code", 10, c1.substr(0, 6), "ABABABABABABABAB\r\n",
         DecodeResult::Short},
        {"crushed without data", 10, "", "AB", DecodeResult::Short},
        // Every byte there, but the end code missing.
        {"crushed without its end code", 10,
         fixtures::CrushEncode("ABABABABABABABAB\r\n", {true, false}), "ABABABABABABABAB\r\n",
         DecodeResult::Corrupt},
        // flag 1, width 1, value 1: string code 257 as the first code.
        {"crushed first code a string", 10, Bytes("03"), "AB", DecodeResult::Corrupt},
        // Five flagged literals (the width is then 3), then flag 1 and 7: code 263 of 261.
        {"crushed code past the dictionary", 10,
         PackLsb({0x41 << 1, 0x42 << 1, 0x43 << 1, 0x44 << 1, 0x45 << 1, 0xF}, 9), "ABCDEFGH",
         DecodeResult::Corrupt},
        {"crushed with a wrong CRC", 10, c1, "ABABABABABABABAB\r!", DecodeResult::BadCrc},
        {"crushed longer than its header", 10, c1, "ABABABABAB", DecodeResult::Long},
        {"distilled cut short", 11, d2.substr(0, 29), d2text, DecodeResult::Short},
        {"distilled tree cut short", 11, d2.substr(0, 6), d2text, DecodeResult::Corrupt},
        {"distilled without data", 11, "", "x", DecodeResult::Corrupt},
        {"distilled odd slot count", 11, Bytes("03 00 09 00 00 00 00"), "x", DecodeResult::Corrupt},
        // Three slots whose last two would make a sound root ('A' and the end code), then the
        // code of 'A' and the end code: refused for the count alone.
        {"distilled odd slot count, tree sound", 11,
         PackLsb({0, 3 + 'A', 3 + 256, 0b10}, 9, Bytes("03 00 09")), "A", DecodeResult::Corrupt},
        {"distilled too many slots", 11, Bytes("76 02 09") + std::string(800, '\0'), "x",
         DecodeResult::Corrupt},
        {"distilled slot width 0", 11, Bytes("02 00 00 00"), "x", DecodeResult::Corrupt},
        {"distilled slot width 17", 11, Bytes("02 00 11 00 00 00 00 00"), "x",
         DecodeResult::Corrupt},
        // Two slots of 9 bits, both 0: the root points to itself.
        {"distilled tree with a loop", 11, Bytes("02 00 09 00 00 00"), "x", DecodeResult::Corrupt},
        // Four slots: root pair 2 -> pair 1 (odd).
        {"distilled odd pointer", 11, PackLsb({4, 5, 1, 4}, 9, Bytes("04 00 09")), "x",
         DecodeResult::Corrupt},
        // Leaf 2 + 315: a symbol past the last length.
        {"distilled symbol past the lengths", 11, PackLsb({317, 2}, 9, Bytes("02 00 09")), "x",
         DecodeResult::Corrupt},
        {"distilled with a wrong CRC", 11, d2, d2badCrc, DecodeResult::BadCrc},
        {"distilled ends before its size", 11, d2, d2text + "more", DecodeResult::Short},
        {"compress cut short", 127, PackLsb({0x41, 0x42, 0x101}, 9, "\x0C"), "ABABABA",
         DecodeResult::Short},
        {"compress width 8", 127, PackLsb({0x41}, 9, "\x08"), "A", DecodeResult::Corrupt},
        {"compress width 157", 0xFF, PackLsb({0x41}, 9, "\x9D"), "A", DecodeResult::Corrupt},
        {"compress without data", 127, "", "A", DecodeResult::Corrupt},
        {"compress first code not a byte", 127, PackLsb({0x101}, 9, "\x0C"), "A",
         DecodeResult::Corrupt},
        {"compress code past next free", 127, PackLsb({0x41, 0x102}, 9, "\x0C"), "AAA",
         DecodeResult::Corrupt},
        {"compress wrong CRC", 127, PackLsb({0x41, 0x42}, 9, "\x0C"), "AC", DecodeResult::BadCrc},
        {"Acorn crushed is no known method", 0x8A, c1, "ABABABABABABABAB\r\n",
         DecodeResult::Unsupported},
    };
    for (const Case& c : cases) {
        Decoded d = Expect(c.method, c.data, c.want);
        EXPECT_EQ(d.r.result, c.result) << c.what << ": " << DescribeResult(d.r);
        EXPECT_LE(d.out.size(), c.want.size()) << c.what;
    }
}

// Inputs of every kind and of sizes around the edges: empty, one byte, a few bytes, and
// large enough to fill the crushed dictionary and wrap the distilled window many times.
struct Sample {
    std::string kind;
    size_t size;
    uint32_t seed;
};
const Sample kSamples[] = {
    {"empty", 0, 0},      {"text", 1, 1},     {"text", 2, 2},        {"runs", 3, 3},
    {"text", 200, 4},     {"runs", 5000, 5},  {"hex", 20000, 6},     {"text", 90000, 7},
    {"mixed", 300000, 8}, {"runs", 70000, 9}, {"mixed", 120000, 10},
};

TEST(Crushed, RoundTripsThroughOurEncoder) {
    fixtures::CrushStats total;
    for (const Sample& s : kSamples) {
        const std::string plain = fixtures::FixtureData(s.kind, s.size, s.seed);
        fixtures::CrushStats st;
        const std::string packed = fixtures::CrushEncode(plain, {}, &st);
        total.replacements += st.replacements;
        total.toStringMode += st.toStringMode;
        total.toLiteralMode += st.toLiteralMode;
        total.kwkwk += st.kwkwk;
        total.maxWidth = std::max(total.maxWidth, st.maxWidth);
        Decoded d = Expect(10, packed, plain);
        EXPECT_EQ(d.r.result, DecodeResult::Ok)
            << s.kind << " " << s.size << ": " << DescribeResult(d.r);
        EXPECT_TRUE(d.out == plain) << s.kind << " " << s.size;
    }
    // The samples take every path of the dictionary.
    EXPECT_GT(total.replacements, 1000);
    EXPECT_GT(total.toStringMode, 0);
    EXPECT_GT(total.toLiteralMode, 0);
    EXPECT_GT(total.kwkwk, 0);
    EXPECT_EQ(total.maxWidth, 13);
}

// Code streams against a plain model of the dictionary. Random ones: literals, old and new
// strings, many codes sent before their entry exists, both flag switches, a full dictionary;
// and one whose replacement rewrites the string of the code being decoded.
TEST(Crushed, CodeStreamsDecodeAsTheModelSays) {
    fixtures::CrushStats total;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::string plain;
        fixtures::CrushStats st;
        const std::string packed = fixtures::CrushRandomCodes(seed, 30000, plain, &st);
        total.replacements += st.replacements;
        total.kwkwk += st.kwkwk;
        total.toStringMode += st.toStringMode;
        total.toLiteralMode += st.toLiteralMode;
        Decoded d = Expect(10, packed, plain);
        ASSERT_EQ(d.r.result, DecodeResult::Ok) << seed << ": " << DescribeResult(d.r);
        ASSERT_TRUE(d.out == plain) << seed;
    }
    EXPECT_GT(total.kwkwk, 100);
    EXPECT_GT(total.replacements, 100000);
    EXPECT_GT(total.toStringMode, 0);
    EXPECT_GT(total.toLiteralMode, 0);

    // Every counter at 4 when the dictionary has just filled, so the scan goes a whole round
    // and its victim is on the chain of the code being decoded: that code's string is the one
    // after the replacement.
    std::string plain;
    fixtures::CrushStats st;
    const std::string packed = fixtures::CrushNewestEachTime(plain, &st);
    ASSERT_EQ(st.selfReplacements, 1);
    Decoded d = Expect(10, packed, plain);
    EXPECT_EQ(d.r.result, DecodeResult::Ok) << DescribeResult(d.r);
    EXPECT_TRUE(d.out == plain);
}

TEST(Distilled, RoundTripsThroughOurEncoder) {
    for (bool spaces : {true, false}) {
        for (const Sample& s : kSamples) {
            const std::string plain = fixtures::FixtureData(s.kind, s.size, s.seed);
            const std::string packed = fixtures::DistillEncode(plain, {spaces});
            Decoded d = Expect(11, packed, plain);
            EXPECT_EQ(d.r.result, DecodeResult::Ok)
                << s.kind << " " << s.size << ": " << DescribeResult(d.r);
            EXPECT_TRUE(d.out == plain) << s.kind << " " << s.size;
        }
    }
}

// Text that opens with spaces uses the blanks before the start; read as zeros (as some
// decoders do) it would come out wrong, so the CRC decides.
TEST(Distilled, HistoryBeforeTheStartIsBlank) {
    const std::string plain =
        std::string(100, ' ') + "    indented text\r\n" + std::string(30, ' ') + "end\r\n";
    const std::string packed = fixtures::DistillEncode(plain);
    EXPECT_LT(packed.size(), 60u);  // the leading blanks came from the history
    Decoded d = Expect(11, packed, plain);
    EXPECT_EQ(d.r.result, DecodeResult::Ok) << DescribeResult(d.r);
    EXPECT_EQ(d.out, plain);
    std::string zeros = plain;
    std::fill(zeros.begin(), zeros.begin() + 100, '\0');
    EXPECT_EQ(Expect(11, packed, zeros).r.result, DecodeResult::BadCrc);
}

}  // namespace
}  // namespace zk::arc
