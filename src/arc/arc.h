// ARC archives: the member header walk and the decoders for methods 1 to 9.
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
//   25   4   original size (absent for method 1, whose data start at 25)
struct MemberHeader {
    uint8_t method = 0;
    std::string name;  // raw bytes up to the first NUL
    uint32_t storedSize = 0;
    uint32_t origSize = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t crc = 0;
    size_t headerSize = 0;  // bytes of the header; the member's data follow it
    uint64_t headerOffset = 0;
    uint64_t dataOffset = 0;
};

constexpr uint8_t kMarker = 0x1A;
constexpr size_t kHeaderSize = 29;
constexpr size_t kOldHeaderSize = 25;  // method 1
// No header is longer: a buffer of this size holds any header whole.
constexpr size_t kMaxHeaderSize = kHeaderSize;

enum class HeaderStatus {
    Member,    // a whole header: the MemberHeader's fields are filled in
    End,       // no bytes at all, a lone marker byte, or the end marker (method 0)
    NoMarker,  // the first byte is not 0x1A
    Short,     // the bytes end inside the header; only method is set
    Spark,     // method byte with bit 7 set: a header layout this parser does not know
};

// The length of the header that a method byte announces, marker and method byte included.
size_t HeaderSize(uint8_t method);

// Parses the header whose bytes are p[0] to p[n-1]; reads nothing else. Fills in the fields
// the header holds (method, name, sizes, date, time, CRC, headerSize) and leaves the offsets
// to the caller, which knows where the bytes came from.
HeaderStatus ParseHeader(const uint8_t* p, size_t n, MemberHeader& h);

enum class WalkStatus {
    Member,     // a header was read into the MemberHeader
    End,        // end marker, or end of file where a header would start
    Truncated,  // the file ends inside a header or inside a member's data
    BadHeader,  // no 0x1A where a header must start
    Spark,      // method byte with bit 7 set: a header layout this reader does not know
};

// The state of one pass over an archive's headers. The archive is read with pread, so the
// walk and the decoder can share the descriptor.
struct ArchiveWalk {
    int fd = -1;
    uint64_t fileSize = 0;
    uint64_t next = 0;  // offset of the next header
    bool started = false;
    bool done = false;
};

// Starts a walk over an open archive.
void WalkBegin(ArchiveWalk& w, int fd, uint64_t fileSize);

// Reads the next header. A Member's data lie wholly inside the file (else Truncated, with
// the header filled in). At the start of the file up to 3 bytes before the first marker are
// skipped (the jump of a self-unpacking archive); later a missing marker is BadHeader.
// After End, Truncated, BadHeader or Spark the walk is over and stays so; w.next then holds
// the offset where it stopped.
WalkStatus WalkNext(ArchiveWalk& w, MemberHeader& h);

enum class DecodeResult {
    Ok,
    BadCrc,       // decoded to the right length, CRC differs
    Short,        // the data ended before the original size was reached
    Long,         // the data decode to more than the original size
    Corrupt,      // the data cannot be decoded (see detail)
    Unsupported,  // a method no decoder here knows
    ReadError,    // reading the archive failed
    WriteError,   // the writer refused the output
};

struct DecodeReport {
    DecodeResult result = DecodeResult::Ok;
    std::string detail;    // what was wrong, for Corrupt
    uint64_t written = 0;  // bytes passed to the writer
    uint16_t crc = 0;      // CRC of the bytes passed to the writer
};

// Receives decoded bytes in blocks; returns false to report a write failure.
using WriteFn = bool (*)(void* ctx, const uint8_t* data, size_t n);

// Tables and buffers for decoding, made once and reused for every member.
struct DecoderTables;
struct FamilyTables;
struct Decoder {
    std::unique_ptr<DecoderTables> t;
    std::unique_ptr<FamilyTables> f;  // methods 10, 11 and 127
    Decoder();
    ~Decoder();
};

// Decodes a member whose data are read from fd at h.dataOffset. The output passed to write is
// capped at h.origSize. The method byte may be an Acorn one (bit 7 set): 0x81 to 0x89 are
// methods 1 to 9 and 0xFF is type 127.
DecodeReport DecodeMember(Decoder& d, int fd, const MemberHeader& h, WriteFn write, void* ctx);

// The same for data held in memory (tests, fuzzing).
DecodeReport DecodeBuffer(Decoder& d, uint8_t method, const uint8_t* data, size_t n,
                          uint32_t origSize, uint16_t crc, WriteFn write, void* ctx);

// Short text for a result, e.g. "fails CRC check".
std::string DescribeResult(const DecodeReport& r);

// True for the methods a decoder here knows: 1 to 11, 127, and the Acorn forms 0x81 to 0x89
// and 0xFF.
bool MethodKnown(uint8_t method);

// The method's name as the listing shows it ("Stored", "Packed", ... or "Method N").
std::string MethodName(uint8_t method);

// True when a member name (code page 437 bytes from its header) can name one file in a
// directory: not empty, not "." or "..", and without '/', '\', control characters or the
// wildcards '*' and '?' (no DOS file name holds them, and a command line would take them as a
// pattern for other members). The shell and the processor both go by it.
bool IsPlainFileName(std::string_view name);

}  // namespace zk::arc
