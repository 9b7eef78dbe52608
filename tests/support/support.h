// What many tests need: a directory of their own that goes away, whole files read and
// written, ARC archives built byte by byte (members, the end marker, archives cut short), and
// programs run with their output read back.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zk::test {

// A directory made by mkdtemp from prefix + "XXXXXX" and removed, with everything in it
// (read-only folders too), when the object goes. A prefix that is not an absolute path is
// put in the system's temporary directory; keep it short where a test shows whole paths on
// the screen. It stands wherever a path does.
struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const std::string& prefix = "zk-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path operator/(const std::filesystem::path& p) const { return path / p; }
    std::string string() const { return path.string(); }
    const char* c_str() const { return path.c_str(); }
    operator const std::filesystem::path&() const { return path; }
};

// Makes a directory as TempDir does, which the caller removes with RemoveTree.
std::filesystem::path MakeDir(const std::string& prefix);
// Removes a tree, giving its folders back their owner's write permission first; nothing
// happens when it is not there.
void RemoveTree(const std::filesystem::path& dir);

// The whole file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);
// Creates or replaces the file with exactly these bytes; a failure stops the test program.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// Whether anything (a dangling link too) has this name.
bool Exists(const std::filesystem::path& path);

// "41 90 05" -> the three bytes.
std::string Bytes(const char* hex);

// The CRC an ARC header carries: CRC-16 with polynomial 0xA001, starting from 0.
uint16_t Crc16(std::string_view data);

// The packed DOS date of 17 Jun 1988.
constexpr uint16_t kArcDate = ((1988 - 1980) << 9) | (6 << 5) | 17;

// One member as its header describes it. What is not given follows from the data: the
// stored size is the data's, the original length and the CRC are those of plain (the data
// when plain is not given). Give them to make a header that lies.
struct ArcEntry {
    std::string name = "";  // NUL-padded to the 13-byte field, cut at 13
    std::string data = "";  // the bytes that follow the header
    uint8_t method = 2;
    std::optional<std::string> plain = std::nullopt;
    std::optional<uint32_t> stored = std::nullopt;
    std::optional<uint32_t> length = std::nullopt;
    std::optional<uint16_t> crc = std::nullopt;
    uint16_t date = kArcDate;
    uint16_t time = 0;
};

// The header alone: 29 bytes, 25 for method 1, which has no original length.
std::string ArcHeader(const ArcEntry& m);
// The header and the data.
std::string ArcMember(const ArcEntry& m);
// A stored member (method 2) of this name and text.
std::string ArcStored(const std::string& name, const std::string& text);
// The end marker, 0x1A 0x00.
std::string ArcEnd();
// The members one after another and the end marker.
std::string ArcArchive(const std::vector<ArcEntry>& members);
// An Acorn member: the method byte with bit 7 set (0x81 to 0x89, 0xFF) and the load, exec
// and attribute words after the sizes; the rest as ArcEntry has it.
std::string SparkMember(const ArcEntry& m, uint32_t load = 0xFFFFFD00, uint32_t exec = 0,
                        uint32_t attr = 3);
// An Acorn directory holding the given records: a stored member of file type DDC whose data
// are the records and a closing end marker (0x1A 0x80).
std::string SparkDir(const ArcEntry& dir, const std::string& records);
// An ARC 6 directory: a type 30 header whose stored size covers the records and the closing
// 0x1A 0x1F, then the records and that marker.
std::string Arc6Dir(const ArcEntry& dir, const std::string& records);
// The first keep bytes of an archive: a file that ends before its last member does.
std::string CutShort(const std::string& bytes, size_t keep);

// Runs args (args[0] a path) on a pseudo-terminal of its own and types key once its output
// holds "Overwrite?" (the processor's question before it replaces a file). Returns all it
// wrote there (lines end in CR LF) and sets code to its exit status, -1 when a signal ended
// it; watch, when given, sees the output so far after each read.
std::string AnswerPrompt(const std::vector<std::string>& args, char key, int& code,
                         const std::function<void(const std::string&)>& watch = {});

// What a program run by RunCommand wrote and how it ended.
struct Ran {
    int code = -1;    // its exit status; 128 + the signal's number when a signal ended it
    std::string out;  // standard output, and standard error with it when merged
    std::string err;  // standard error when kept apart
};

struct RunOptions {
    // Standard input: these bytes through a pipe (closed once they are written; at once when
    // there are none), or /dev/null when not given.
    std::optional<std::string> input = std::nullopt;
    bool mergeErr = false;  // standard error into out, in the order the program wrote them
    std::vector<std::pair<std::string, std::string>> env = {};  // set in the program's
};

// Runs args (args[0] a path) to its end, reading all it writes meanwhile.
Ran RunCommand(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace zk::test
