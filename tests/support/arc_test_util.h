// The ARC tests' short forms of the shared test support: hex text to bytes and members
// dated 2 Jan 1987 13:04:56, in the arguments these tests give them.
#pragma once
#include <cstdint>
#include <string>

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

}  // namespace zk::arctest
