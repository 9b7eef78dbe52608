// Helpers for the ARC tests: hex text to bytes, hand-made members and archives, temp dirs.
#pragma once
#include <cstdint>
#include <string>

namespace zk::arctest {

// "41 90 05" -> the three bytes.
std::string Bytes(const char* hex);

// A member with the given method, name and stored data. The original size and CRC are those
// of plain (the decoded data); method 1 gets the short header.
std::string Member(uint8_t method, const std::string& name, const std::string& data, const std::string& plain);
std::string Stored(const std::string& name, const std::string& data);
inline std::string EndMarker() { return std::string("\x1A\x00", 2); }

// An Acorn member: the method byte with bit 7 set (0x81 to 0x89, 0xFF) and the load, exec
// and attribute words after the sizes.
std::string SparkMember(uint8_t method, const std::string& name, const std::string& data, const std::string& plain,
                        uint32_t load = 0xFFFFFD00, uint32_t exec = 0, uint32_t attr = 3);
// An Acorn directory holding the given records: a stored member of file type DDC whose data
// are the records and a closing end marker (0x1A 0x80).
std::string SparkDir(const std::string& name, const std::string& records);
// An ARC 6 directory: a type 30 header whose stored size covers the records and the closing
// 0x1A 0x1F, then the records and that marker.
std::string Arc6Dir(const std::string& name, const std::string& records);

std::string MakeTempDir();
void RemoveTree(const std::string& dir);
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

}  // namespace zk::arctest
