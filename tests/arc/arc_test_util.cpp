#include "arc_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "arc/arc.h"

namespace zk::arctest {

std::string Bytes(const char* hex) {
    std::string out;
    std::istringstream in(hex);
    std::string tok;
    while (in >> tok) out += static_cast<char>(std::stoi(tok, nullptr, 16));
    return out;
}

static void Le(std::string& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i));
}

std::string Member(uint8_t method, const std::string& name, const std::string& data, const std::string& plain) {
    std::string h = "\x1A";
    h += static_cast<char>(method);
    std::string n = name;
    n.resize(13, '\0');
    h += n;
    Le(h, static_cast<uint32_t>(data.size()), 4);
    Le(h, 0x0E22, 2);
    Le(h, 0x689C, 2);
    Le(h, zk::arc::Crc16(0, reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), 2);
    if (method != 1) Le(h, static_cast<uint32_t>(plain.size()), 4);
    return h + data;
}

std::string Stored(const std::string& name, const std::string& data) { return Member(2, name, data, data); }

std::string SparkMember(uint8_t method, const std::string& name, const std::string& data, const std::string& plain,
                        uint32_t load, uint32_t exec, uint32_t attr) {
    std::string h = Member(static_cast<uint8_t>(method & 0x7F) == 1 ? 1 : 2, name, "", plain);
    h[1] = static_cast<char>(method);
    Le(h, load, 4);
    Le(h, exec, 4);
    Le(h, attr, 4);
    // The stored size, now that the data are known.
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) h[15 + i] = static_cast<char>(n >> (8 * i));
    return h + data;
}

std::string SparkDir(const std::string& name, const std::string& records) {
    const std::string body = records + std::string("\x1A\x80", 2);
    return SparkMember(0x82, name, body, body, 0xFFFDDC00, 0, 0x33);
}

std::string Arc6Dir(const std::string& name, const std::string& records) {
    const std::string body = records + std::string("\x1A\x1F", 2);
    std::string h = Member(30, name, body, "");
    return h;
}

std::string MakeTempDir() {
    std::string t = "/tmp/ArcTest-XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    return t;
}

void RemoveTree(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace zk::arctest
