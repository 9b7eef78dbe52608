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

std::string MakeTempDir();
void RemoveTree(const std::string& dir);
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

}  // namespace zk::arctest
