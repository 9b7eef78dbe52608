/*
 * Builds ARC and Spark archives as byte strings, handles scratch files and directories, and runs
 * programs on a pseudo-terminal or over pipes. The archive builders stack up: ArcHeader lays out
 * the fields, ArcMember adds the data, and the Spark and directory forms alter a copy of the entry
 * before passing it down. Both runners gather output until the child's side closes, then reap the
 * child and turn its wait status into a code. Failure to make a directory, write a file or open a
 * pipe aborts the process.
 */
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zk::test {

namespace fs = std::filesystem;

// An absolute prefix is used as it stands, another goes under the system's temporary directory.
// mkdtemp fills in the six X's in place, so tmpl then holds the real path.
fs::path MakeDir(const std::string& prefix) {
    std::string tmpl =
        (prefix.starts_with('/') ? fs::path(prefix) : fs::temp_directory_path() / prefix).string() +
        "XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        std::perror(("mkdtemp " + tmpl).c_str());
        std::abort();
    }
    return tmpl;
}

TempDir::TempDir(const std::string& prefix) : path(MakeDir(prefix)) {}

TempDir::~TempDir() { RemoveTree(path); }

// Errors are ignored, so a missing path is fine. symlink_status keeps a link to a directory from
// being followed: only the link is removed.
void RemoveTree(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(dir, ec))) {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(
                 dir, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // The iterator enters a directory on the next increment, so the rights must be added
            // before that, or a locked one could be neither listed nor emptied.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(dir, ec);
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also catches a write that fails only then.
    f.close();
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

// lstat does not follow links, so a dangling link counts as existing.
bool Exists(const fs::path& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Bytes are separated by white space: "1A 02" gives two. A token that is not hex makes stoi throw.
std::string Bytes(const char* hex) {
    std::string out;
    std::istringstream in(hex);
    std::string tok;
    while (in >> tok) out += static_cast<char>(std::stoi(tok, nullptr, 16));
    return out;
}

// Bitwise, lowest bit first, starting from 0: the single byte 0x01 gives 0xC0C1, and empty data
// gives 0.
uint16_t Crc16(std::string_view data) {
    uint16_t crc = 0;
    for (unsigned char b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// Lowest byte first: 0x0E22 in two bytes becomes 22 0E.
static void Le(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Sizes and CRC come from the data unless the entry sets them, so a header can contradict its
// member. The header takes 29 bytes, or 25 for method 1, which has no original length.
std::string ArcHeader(const ArcEntry& m) {
    const std::string& plain = m.plain ? *m.plain : m.data;
    std::string h = "\x1A";
    h += static_cast<char>(m.method);
    std::string name = m.name.substr(0, 13);
    name.resize(13, '\0');
    h += name;
    Le(h, m.stored ? *m.stored : static_cast<uint32_t>(m.data.size()), 4);
    Le(h, m.date, 2);
    Le(h, m.time, 2);
    Le(h, m.crc ? *m.crc : Crc16(plain), 2);
    if (m.method != 1) Le(h, m.length ? *m.length : static_cast<uint32_t>(plain.size()), 4);
    return h;
}

std::string ArcMember(const ArcEntry& m) { return ArcHeader(m) + m.data; }

std::string ArcStored(const std::string& name, const std::string& text) {
    return ArcMember({.name = name, .data = text});
}

// The explicit length keeps the zero byte, which would otherwise end the literal.
std::string ArcEnd() { return std::string("\x1A\x00", 2); }

std::string ArcArchive(const std::vector<ArcEntry>& members) {
    std::string out;
    for (const ArcEntry& m : members) out += ArcMember(m);
    return out + ArcEnd();
}

std::string SparkMember(const ArcEntry& m, uint32_t load, uint32_t exec, uint32_t attr) {
    ArcEntry plainHeader = m;
    // ArcHeader tests for exactly 1 to drop the length, so 0x81 is passed as 1 and 0x82 as 2; the
    // real method byte is put back at offset 1 afterwards.
    plainHeader.method = (m.method & 0x7F) == 1 ? 1 : 2;
    std::string h = ArcHeader(plainHeader);
    h[1] = static_cast<char>(m.method);
    Le(h, load, 4);
    Le(h, exec, 4);
    Le(h, attr, 4);
    return h + m.data;
}

std::string SparkDir(const ArcEntry& dir, const std::string& records) {
    ArcEntry d = dir;
    d.method = 0x82;
    d.data = records + std::string("\x1A\x80", 2);
    // With plain cleared, the length and CRC cover the nested records and their end marker.
    d.plain = std::nullopt;
    return SparkMember(d, 0xFFFDDC00, 0, 0x33);
}

std::string Arc6Dir(const ArcEntry& dir, const std::string& records) {
    ArcEntry d = dir;
    d.method = 30;
    d.data = records + std::string("\x1A\x1F", 2);
    // Empty plain makes the default original length and CRC 0, while the stored size still counts
    // the records and marker.
    d.plain = "";
    return ArcMember(d);
}

std::string CutShort(const std::string& bytes, size_t keep) { return bytes.substr(0, keep); }

// Sends key once, at the first "Overwrite?"; watch gets all the text so far after each read. code
// is -1 if a signal ended the child.
std::string AnswerPrompt(const std::vector<std::string>& args, char key, int& code,
                         const std::function<void(const std::string&)>& watch) {
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string seen;
    bool answered = false;
    for (;;) {
        pollfd pfd{master, POLLIN, 0};
        // Five seconds without output end the wait.
        if (poll(&pfd, 1, 5000) <= 0) break;
        char buf[512];
        ssize_t n = read(master, buf, sizeof buf);
        // On Linux the master reports an error, not end of file, once the child's side is closed,
        // so both end the loop.
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
        if (watch) watch(seen);
        if (!answered && seen.find("Overwrite?") != std::string::npos) {
            if (write(master, &key, 1) != 1) break;
            answered = true;
        }
    }
    // Closing first hangs up the terminal, which normally ends a child still waiting for a key;
    // otherwise waitpid could block.
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return seen;
}

// One poll loop feeds the input and drains both outputs, so neither process waits forever on a
// full pipe. Without input the child reads /dev/null.
Ran RunCommand(const std::vector<std::string>& args, const RunOptions& options) {
    // Every descriptor is closed on exec, so that a program run meanwhile from another
    // thread holds none of these pipes open.
    int out[2], err[2] = {-1, -1}, in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || (!options.mergeErr && pipe2(err, O_CLOEXEC) != 0) ||
        (options.input && pipe2(in, O_CLOEXEC) != 0))
        std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(options.input ? in[0] : open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
        dup2(out[1], 1);
        dup2(options.mergeErr ? out[1] : err[1], 2);
        for (auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held these write ends, its reads would never see end of file.
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    if (in[0] >= 0) close(in[0]);
    Ran r;
    const std::string input = options.input.value_or("");
    size_t given = 0;
    int inFd = in[1];
    if (inFd >= 0 && input.empty()) {
        close(inFd);
        inFd = -1;
    }
    // A blocking write of a large input could stall here while the child waits for its output to
    // be read.
    if (inFd >= 0) fcntl(inFd, F_SETFL, O_NONBLOCK);
    int from[2] = {out[0], err[0]};  // -1 once closed (err[0] from the start when merged)
    std::string* into[2] = {&r.out, &r.err};
    while (from[0] >= 0 || from[1] >= 0) {
        // poll skips negative descriptors and zeroes their revents, so closed slots can stay in
        // the array.
        pollfd p[3] = {{from[0], POLLIN, 0}, {from[1], POLLIN, 0}, {inFd, POLLOUT, 0}};
        poll(p, 3, -1);
        char buf[65536];
        for (int i = 0; i < 2; ++i) {
            if (from[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(from[i], buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(from[i]);
                from[i] = -1;
            }
        }
        if (inFd >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(inFd, input.data() + given, input.size() - given);
            if (n > 0) given += static_cast<size_t>(n);
            if (n <= 0 || given == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    // The child may close its outputs with input left over; end of file lets it finish before
    // waitpid.
    if (inFd >= 0) close(inFd);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by signal 9 gives 137.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace zk::test
