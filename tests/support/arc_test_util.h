// The ARC tests' short forms of the shared test support: hex text to bytes and members
// dated 2 Jan 1987 13:04:56, in the arguments these tests give them; and the decoding
// helpers the decoder tests share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "arc/arc.h"
#include "support.h"

namespace zk::arctest {

using test::Bytes;

constexpr uint16_t kDate = 0x0E22, kTime = 0x689C;

// A member with the given method, name and stored data. The original size and CRC are those
// of plain (the decoded data); method 1 gets the short header.
inline std::string Member(uint8_t method, const std::string& name, const std::string& data,
                          const std::string& plain) {
    return test::ArcMember({.name = name,
                            .data = data,
                            .method = method,
                            .plain = plain,
                            .date = kDate,
                            .time = kTime});
}
inline std::string Stored(const std::string& name, const std::string& data) {
    return Member(2, name, data, data);
}
inline std::string EndMarker() { return test::ArcEnd(); }

inline std::string SparkMember(uint8_t method, const std::string& name, const std::string& data,
                               const std::string& plain, uint32_t load = 0xFFFFFD00,
                               uint32_t exec = 0, uint32_t attr = 3) {
    return test::SparkMember({.name = name,
                              .data = data,
                              .method = method,
                              .plain = plain,
                              .date = kDate,
                              .time = kTime},
                             load, exec, attr);
}
inline std::string SparkDir(const std::string& name, const std::string& records) {
    return test::SparkDir({.name = name, .date = kDate, .time = kTime}, records);
}
inline std::string Arc6Dir(const std::string& name, const std::string& records) {
    return test::Arc6Dir({.name = name, .date = kDate, .time = kTime}, records);
}

inline std::string MakeTempDir() { return test::MakeDir("/tmp/ArcTest-").string(); }
inline void RemoveTree(const std::string& dir) { test::RemoveTree(dir); }
inline void WriteFile(const std::string& path, const std::string& data) {
    test::WriteFile(path, data);
}
inline std::string ReadFile(const std::string& path) { return test::ReadFile(path); }
inline bool Exists(const std::string& path) { return test::Exists(path); }

// A writer that appends to the std::string at ctx.
inline bool Append(void* ctx, const uint8_t* p, size_t n) {
    static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(p), n);
    return true;
}

inline uint16_t CrcOf(const std::string& s) {
    return arc::Crc16(0, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

struct Decoded {
    arc::DecodeReport r;
    std::string out;
};

inline Decoded DecodeWith(arc::Decoder& d, uint8_t method, const std::string& data, uint32_t orig,
                          uint16_t crc) {
    Decoded res;
    res.r = arc::DecodeBuffer(d, method, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                              orig, crc, Append, &res.out);
    return res;
}

// Codes of `bits` bits, least significant bit first (as methods 8, 9 and 127 store them),
// after the bytes of out.
inline std::string PackLsb(const std::vector<unsigned>& codes, int bits, std::string out = "") {
    uint64_t acc = 0;
    int n = 0;
    for (unsigned c : codes) {
        acc |= uint64_t{c} << n;
        n += bits;
        while (n >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            n -= 8;
        }
    }
    if (n) out += static_cast<char>(acc & 0xFF);
    return out;
}

}  // namespace zk::arctest
