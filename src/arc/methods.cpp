// The method table: every method a decoder here knows, and the questions about methods that
// the rest of the library and the programs ask.
#include "arc/method.h"

namespace zk::arc {

// The decoders, each in its own file.
void DecodeStored(Job& j);         // stored.cpp
void DecodeSqueezed(Job& j);       // squeeze.cpp
void DecodeOldCrunch(Job& j);      // lzw.cpp
void DecodeOldCrunchFast(Job& j);  // lzw.cpp
void DecodeCrunched(Job& j);       // lzw.cpp
void DecodeSquashed(Job& j);       // lzw.cpp
namespace family {
void DecodeCrushed(Job& j);    // crush.cpp
void DecodeDistilled(Job& j);  // distill.cpp
void DecodeCompress(Job& j);   // compress.cpp
}  // namespace family

namespace {

using enum PastLength;

// ARC 7 uses the crushed method's number for another codec, which is not decoded here.
constexpr const char kOrTrimmed[] = " (or ARC 7 \"trimmed\" data)";

// clang-format off
constexpr Method kMethods[] = {
    // number  word        decoder                   rle    acorn  noOrig past     pak    note
    {1,   "Stored",    DecodeStored,             false, true,  true,  Damage,  false, ""},
    {2,   "Stored",    DecodeStored,             false, true,  false, Damage,  false, ""},
    {3,   "Packed",    DecodeStored,             true,  true,  false, Damage,  false, ""},
    {4,   "Squeezed",  DecodeSqueezed,           true,  true,  false, Dropped, false, ""},
    {5,   "Crunched",  DecodeOldCrunch,          false, true,  false, Padding, false, ""},
    {6,   "Crunched",  DecodeOldCrunch,          true,  true,  false, Padding, false, ""},
    {7,   "Crunched",  DecodeOldCrunchFast,      true,  true,  false, Padding, false, ""},
    {8,   "Crunched",  DecodeCrunched,           true,  true,  false, Padding, false, ""},
    {9,   "Squashed",  DecodeSquashed,           false, true,  false, Damage,  false, ""},
    {10,  "Crushed",   family::DecodeCrushed,    true,  false, false, Damage,  true,  kOrTrimmed},
    {11,  "Distilled", family::DecodeDistilled,  false, false, false, Damage,  true,  ""},
    {127, "Compress",  family::DecodeCompress,   false, true,  false, Damage,  false, ""},
};
// clang-format on

const Method* Row(uint8_t number) {
    for (const Method& m : kMethods)
        if (m.number == number) return &m;
    return nullptr;
}

}  // namespace

const Method* FindMethod(uint8_t method) {
    if (method & kAcornBit) {
        const Method* m = Row(static_cast<uint8_t>(method & ~kAcornBit));
        return m && m->acorn ? m : nullptr;
    }
    return Row(method);
}

bool HeaderWithoutOrigSize(uint8_t method) {
    const Method* m = Row(static_cast<uint8_t>(method & ~kAcornBit));
    return m && m->noOrigSize;
}

bool StoredAsItIs(uint8_t method) {
    const Method* m = FindMethod(method);
    return m && m->decode == DecodeStored && !m->rle;
}

bool MethodKnown(uint8_t method) { return FindMethod(method) != nullptr; }

std::string MethodName(uint8_t method) {
    const Method* m = FindMethod(method);
    return m ? m->word : "Method " + std::to_string(method);
}

}  // namespace zk::arc
