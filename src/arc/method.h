// The method table and what every member decoder works with.
//
// A method is one row of the table in methods.cpp: its number, the word the listing shows,
// its decoder and whether the run-length layer follows the decoder. Everything that asks
// about methods (known or not, the name, the header form, which decoder) reads the table;
// each decoder lives in a file of its own. Decoding one member is one set-up and one result
// ladder (decode.cpp) around the row's decoder. Internal to the library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "arc/arc.h"
#include "arc/stream.h"

namespace zk::arc {

// One member being decoded.
struct Job {
    Decoder* dec = nullptr;
    Input in;  // the member's data
    Output out;
    bool useRle = false;  // the decoder's bytes go through the run-length layer
    Rle rle;
    std::string corrupt;  // why the data cannot be decoded
    bool noEnd = false;   // the data ended before their end code
    bool stop() const { return out.over || out.failed; }
};

// Hands decoded bytes on: through the run-length layer when the method has one, else
// straight to the output.
void Emit(Job& j, const uint8_t* p, size_t n);

using DecodeFn = void (*)(Job&);

// What it means when a method's data decode past the header's original size.
enum class PastLength : uint8_t {
    Damage,  // the data are damaged
    // Some packers' members decode past their length (the last code padded out); their first
    // original-size bytes are the file when they pass the CRC.
    Padding,
    // Squeezed data are known to carry bytes past the original size (a repeated final run):
    // they are dropped, not reported as damage.
    Dropped,
};

struct Method {
    uint8_t number;
    const char* word;  // as the listing shows it
    DecodeFn decode;
    bool rle;         // the run-length layer follows the decoder
    bool acorn;       // an Acorn header may carry it, with bit 7 of the number set
    bool noOrigSize;  // its header has no original-size field (the data are stored as they are)
    PastLength past;  // what output past the original size means
    bool pak;         // PAK's own method: a member of it marks a PAK archive
    // Added to the report's detail when the data cannot be decoded.
    const char* corruptNote;
};

// Bit 7 of the method byte marks an Acorn header.
constexpr uint8_t kAcornBit = 0x80;

// The method an Acorn directory's records are stored with.
constexpr uint8_t kStoredMethod = 2;

// The row for a method byte (an Acorn form finds its plain method's row); null for a method
// that no decoder here knows.
const Method* FindMethod(uint8_t method);

// True when the header of a method byte, Acorn or not, lacks the original-size field.
bool HeaderWithoutOrigSize(uint8_t method);

// True when a method byte's data are the member's bytes as they stand (stored, with either
// header), so its stored and original sizes must agree.
bool StoredAsItIs(uint8_t method);

// ---- Tables of the decoders of the ARC methods up to squashed ----

constexpr size_t kStageBlock = 64 * 1024;
constexpr size_t kMaxString = 8192;  // longest LZW string, with room to spare
constexpr int kLookupBits = 12;      // first-level table of the Huffman decoder

// The squeezed decoder's table, indexed by the next kLookupBits bits. Each entry is one word:
//   bits  0-7   bits the entry's bytes take (0 when it has none)
//   bits  8-15  bytes it decodes: up to four whose codes lie whole in the index, or none for
//               the end code and for a code longer than the table
//   bits 16-23  bits of the first code alone (for none: of the end code, or of the path to
//               the node a longer code goes on from)
//   bit  24     the end code
//   bit  25     no bytes
//   bits 32-63  the bytes, the first lowest; for a longer code, the node
using SqueezeEntry = uint64_t;

// An LZW table entry: the first kInline bytes of its string (its head) and its length; a
// longer string also keeps its prefix code and last byte, and is written from its end back to
// the entry whose string fits in the head. The old crunch keeps the prefix of every entry,
// 0xFFFF for a single byte, because its hash needs it.
constexpr unsigned kInline = 16;
struct alignas(32) LzwEntry {
    uint8_t head[kInline];
    uint16_t length;
    uint16_t prefix;
    uint8_t suffix;
};

struct DecoderTables {
    RawBuffer in{kInBlock};
    RawBuffer out{kOutBlock};
    // Room past the block for two whole strings and the head copied beyond the last.
    RawBuffer stage{kStageBlock + 2 * kMaxString + 64};
    LzwEntry lzw[8192];
    // The old crunch: the collision chains of the hashed table of 4096 slots.
    uint16_t link[4096];
    uint8_t used[4096];
    // Squeezed.
    int16_t child[256][2];
    SqueezeEntry lookup[1 << kLookupBits];
};

inline DecoderTables& TablesOf(Job& j) { return *j.dec->t; }

// The tables of the crushed, distilled and compress decoders, made when first needed.
FamilyTables& FamilyTablesOf(Job& j);

}  // namespace zk::arc
