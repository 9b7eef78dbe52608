// ARC archives: the member header walk and the member decoders.
//
// Nothing here holds a whole member in memory: data are read in blocks from the archive and
// the decoded bytes are handed to a writer in blocks, so a member of any size takes the same
// memory. Every size in a header is an untrusted unsigned 32-bit number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zk::arc {

// CRC-16 as ARC computes it (polynomial 0xA001 reflected, start 0, no final XOR).
uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t n);

// One member header.
//
//   off size
//    0   1   0x1A
//    1   1   method (0 = end of archive)
//    2  13   name, NUL-terminated, at most 12 bytes, code page 437
//   15   4   stored size (bytes of data after the header)
//   19   2   DOS date
//   21   2   DOS time
//   23   2   CRC-16 of the decoded data
//   25   4   original size (absent for the oldest stored method, whose data start at 25)
//
// An Acorn (Spark) header sets bit 7 of the method byte and adds three u32 fields after the
// original size (after the CRC when that is absent): load address, exec address, attributes.
// Other records share the marker: 0x1E opens an ARC 6 directory (a normal header whose
// stored size covers the nested records and their closing 0x1A 0x1F), 0x1F closes one,
// 0x80 ends an Acorn archive (or a nested one, i.e. an Acorn directory), and 20 to 22 are
// ARC 6 information items (a normal header and data that are no file).
struct MemberHeader {
    uint8_t method = 0;
    std::string name;  // raw bytes up to the first NUL; in an Acorn header '/' reads as '.'
    uint32_t storedSize = 0;
    uint32_t origSize = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t crc = 0;
    size_t headerSize = 0;  // bytes of the header; the member's data follow it
    uint64_t headerOffset = 0;
    uint64_t dataOffset = 0;
    bool spark = false;  // an Acorn header
    uint32_t load = 0;
    uint32_t exec = 0;
    uint32_t attr = 0;
    // Names of the directories that hold the member, outermost first (the walk fills it in).
    std::vector<std::string> dirs;
};

constexpr uint8_t kMarker = 0x1A;
constexpr size_t kHeaderSize = 29;
constexpr size_t kOldHeaderSize = 25;  // no original size
constexpr size_t kSparkExtra = 12;     // load, exec, attributes
constexpr uint8_t kDirOpen = 0x1E;
constexpr uint8_t kDirClose = 0x1F;
constexpr uint8_t kSparkEnd = 0x80;
// No header is longer: a buffer of this size holds any header whole.
constexpr size_t kMaxHeaderSize = kHeaderSize + kSparkExtra;

enum class HeaderStatus {
    Member,    // a whole header: the MemberHeader's fields are filled in
    End,       // no bytes at all, a lone marker byte, or an end marker (method 0 or 0x80)
    DirClose,  // 0x1A 0x1F: the end of an ARC 6 directory
    NoMarker,  // the first byte is not 0x1A
    Short,     // the bytes end inside the header; only method is set
};

// The length of the header that a method byte announces, marker and method byte included.
size_t HeaderSize(uint8_t method);

// Parses the header whose bytes are p[0] to p[n-1]; reads nothing else. Fills in the fields
// the header holds (method, name, sizes, date, time, CRC, headerSize, the Acorn fields) and
// leaves the offsets to the caller, which knows where the bytes came from.
HeaderStatus ParseHeader(const uint8_t* p, size_t n, MemberHeader& h);

// An ARC 6 directory (30) or an Acorn directory (stored, RISC OS file type DDC): its data are
// the records of the members inside it.
bool IsDirectory(const MemberHeader& h);

// An ARC 6 information item (20 to 22): no file; its data are skipped.
bool IsInfoItem(const MemberHeader& h);

// The RISC OS time stamp of an Acorn header, when its load address holds one (top 12 bits
// set): centiseconds since 1900-01-01 00:00 UTC, as Unix seconds and nanoseconds.
bool RiscOsTime(const MemberHeader& h, int64_t& seconds, long& nanoseconds);

enum class WalkStatus {
    Member,        // a header was read into the MemberHeader (directories and items too)
    End,           // end marker, or end of file where a header would start
    Truncated,     // the file ends inside a header or inside a member's data
    BadHeader,     // no 0x1A where a header must start
    BadDirectory,  // directories do not nest properly (see ArchiveWalk::problem)
    Skipped,       // (recovering walks only) damaged bytes were passed over: skips.back()
};

// A stretch of the file that a recovering walk passed over to reach the next proved header.
struct DamageSkip {
    uint64_t offset = 0;
    uint64_t bytes = 0;
};

enum class ArchiveKind { Arc, ArcBehindStub, Pak, Spark, NotArc };

// What a walk found out about the archive as a whole, for reports and scripts: plain data,
// filled in as the walk goes (complete once the walk is over).
struct WalkFindings {
    bool found = false;     // a first header was found
    uint64_t start = 0;     // its offset
    bool stub = false;      // it was found by searching past a program in front of the archive
    bool spark = false;     // an Acorn header was read
    bool pak = false;       // a member of a PAK method was read, or PAK records follow the end
    bool cutShort = false;  // the walk ended in a member whose data the file cuts short; the
                            // MemberHeader of the last WalkNext holds its whole header
    std::vector<DamageSkip> skips;  // in file order
};

// The archive's kind from what the walk found.
ArchiveKind KindOf(const WalkFindings& f);

// "arc", "arc behind a stub", "pak", "spark", "not arc".
const char* KindName(ArchiveKind k);

// A directory the walk is inside.
struct OpenDirectory {
    std::string name;
    bool spark = false;  // closed by an end marker, else by 0x1A 0x1F
    uint64_t end = 0;    // where its records must end: its data offset plus stored size
};

// The state of one pass over an archive's headers. The archive is read with pread, so the
// walk and the decoder can share the descriptor. Headers are read through a window of the
// file (kWalkWindow bytes from the first header not in it), which often holds the data of
// small members as well: see the DecodeMember that takes the walk.
struct Decoder;
struct SearchMemo;
struct ArchiveWalk {
    int fd = -1;
    uint64_t fileSize = 0;
    uint64_t next = 0;  // offset of the next header
    bool started = false;
    bool done = false;
    std::vector<OpenDirectory> dirs;
    std::string problem;                // what was wrong, for BadDirectory
    bool plainEnd = false;              // stopped at a top-level 0x1A 0x00 (PAK records may follow)
    std::unique_ptr<uint8_t[]> window;  // kWalkWindow bytes, made when first needed
    uint64_t windowAt = 0;              // the file offset of window[0]
    size_t windowLen = 0;               // bytes of the file in window
    bool windowEof = false;             // the file ended within the window when it was read
    // Recovery (on when a decoder is given to WalkBegin): where a header is not where the
    // previous member says, the walk searches forward for the next plausible, proved header
    // and reports the bytes it passed over as Skipped; a file that does not start with a
    // header is searched for its first one (up to firstSearchLimit bytes in).
    Decoder* prover = nullptr;
    uint64_t firstSearchLimit = UINT64_MAX;
    WalkFindings findings;
    MemberHeader last;  // the last member whose stored size moved the walk on
    bool haveLast = false;
    std::shared_ptr<SearchMemo> memo;  // what the searches have learned about offsets
};
constexpr size_t kWalkWindow = 32 * 1024;

// Directories nest at most this deep.
constexpr size_t kMaxDepth = 64;

// Starts a walk over an open archive. With a prover the walk recovers from damage (see
// ArchiveWalk), decoding with it to prove a header it found; without, it stops at damage.
void WalkBegin(ArchiveWalk& w, int fd, uint64_t fileSize, Decoder* prover = nullptr);

// True when the bytes p[0] to p[n-1] begin with a header that could be a real member's in a
// file of fileSize bytes at offset at: the marker, a method a decoder here knows (or an ARC 6
// directory or information item), a name of 1 to 12 printable bytes ended by a NUL, a valid
// DOS date and time (or none), and data that lie inside the file (stored members as long as
// they say). Fills in h (offsets too) when it is.
bool PlausibleHeader(const uint8_t* p, size_t n, uint64_t at, uint64_t fileSize, MemberHeader& h);

// Reads the next header. A Member's data lie wholly inside the file (else Truncated, with
// the header filled in). At the start of the file up to 3 bytes before the first marker are
// skipped (the jump of a self-unpacking archive); later a missing marker is BadHeader.
// A directory is reported as a Member, and the members inside it follow with their
// directories in h.dirs; the walk reads them in line and checks that the directory's closing
// marker ends exactly where its stored size says. After End, Truncated, BadHeader or
// BadDirectory the walk is over and stays so; w.next then holds the offset where it stopped
// (at End, of the end marker).
// A recovering walk also returns Skipped (and goes on after it), and for a file that does not
// start with a header, its first Member comes from the search (findings.stub, findings.start).
WalkStatus WalkNext(ArchiveWalk& w, MemberHeader& h);

// A record of the PAK trailer that may follow the end marker: FE, type, then (unless the type
// is 0, the end) the member number (u16, 0 = the archive), a length (u32) and the data.
struct TrailerRecord {
    uint8_t type = 0;   // 1 remark (comment), 2 path, 3 security envelope
    uint16_t file = 0;  // 0: the archive; n: the n-th top-level member
    std::string data;   // at most kMaxTrailerData bytes of it
    uint32_t length = 0;
};
constexpr uint32_t kMaxTrailerData = 64 * 1024;

// Reads the trailer records at off (just past a top-level end marker); stops at the end
// record, at the first byte that is not 0xFE, or at a record that runs past the file.
std::vector<TrailerRecord> ReadTrailer(int fd, uint64_t off, uint64_t fileSize);

enum class DecodeResult {
    Ok,
    BadCrc,       // decoded to the right length, CRC differs
    Short,        // the data ended before the original size was reached
    Long,         // the data decode to more than the original size
    Padded,       // crunched data that decode past the original size, whose first original
                  // size bytes (all that was written) pass the CRC: the rest is padding
    Corrupt,      // the data cannot be decoded (see detail)
    Unsupported,  // a method no decoder here knows
    ReadError,    // reading the archive failed
    WriteError,   // the writer refused the output
};

struct DecodeReport {
    DecodeResult result = DecodeResult::Ok;
    std::string detail;       // what was wrong, for Corrupt
    uint64_t written = 0;     // bytes passed to the writer
    uint16_t crc = 0;         // CRC of the bytes passed to the writer
    uint64_t dropped = 0;     // Padded: the bytes past the original size, not written
    bool droppedAll = false;  // Padded: dropped counts them all (else there were more)
};

// The member's bytes were all written and pass the CRC: Ok, or Padded.
bool DecodedWhole(const DecodeReport& r);

// Receives decoded bytes in blocks; returns false to report a write failure.
using WriteFn = bool (*)(void* ctx, const uint8_t* data, size_t n);

// Writers every caller needs: one that keeps nothing (testing a member), and one that appends
// to the std::vector<uint8_t> that ctx points to.
bool WriteNowhere(void* ctx, const uint8_t* data, size_t n);
bool WriteToVector(void* ctx, const uint8_t* data, size_t n);

// Tables and buffers for decoding, made once and reused for every member.
struct DecoderTables;
struct FamilyTables;
struct Decoder {
    std::unique_ptr<DecoderTables> t;
    std::unique_ptr<FamilyTables> f;  // crushed, distilled and compress; made when first needed
    Decoder();
    ~Decoder();
};

// Decodes a member whose data are read from fd at h.dataOffset. The output passed to write is
// capped at h.origSize. The method byte may be an Acorn one (bit 7 set), which decodes as its
// plain method.
DecodeReport DecodeMember(Decoder& d, int fd, const MemberHeader& h, WriteFn write, void* ctx);

// The same, with the data taken from the walk's window when it holds all of them (the member
// is one the walk has read), else read from the walk's descriptor.
DecodeReport DecodeMember(Decoder& d, const ArchiveWalk& w, const MemberHeader& h, WriteFn write,
                          void* ctx);

// The same for data held in memory (tests, fuzzing).
DecodeReport DecodeBuffer(Decoder& d, uint8_t method, const uint8_t* data, size_t n,
                          uint32_t origSize, uint16_t crc, WriteFn write, void* ctx);

// Short text for a result, e.g. "fails CRC check".
std::string DescribeResult(const DecodeReport& r);

// True for the methods a decoder here knows (the rows of the method table, methods.cpp) and
// the Acorn forms of those that have one.
bool MethodKnown(uint8_t method);

// The method's name as the listing shows it ("Stored", "Packed", ... or "Method N").
std::string MethodName(uint8_t method);

// True when a member name (code page 437 bytes from its header) can name one file in a
// directory: not empty, not "." or "..", and without '/', '\', control characters or the
// wildcards '*' and '?' (no DOS file name holds them, and a command line would take them as a
// pattern for other members). The shell and the processor both go by it.
bool IsPlainFileName(std::string_view name);

// The file name a top-level member is written under: its '/' and '\' (CP/M allowed both in
// names) as '_'. Inside a directory '/' separates the path, and such a name is no file name.
std::string TopLevelFileName(std::string_view name);

// True when a file name ends in an extension the ARC family's archives go by: .ARC and .ARK,
// PAK's .PAK and Spark's .SPK, in any case.
bool NamedLikeArchive(std::string_view name);

}  // namespace zk::arc
