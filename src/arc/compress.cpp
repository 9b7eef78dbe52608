// Type 127 (and 0xFF in an Acorn header): the LZW of Unix compress.
//
// The first byte is the largest code width (9 to 16). Codes start 9 bits wide, least
// significant bit first; 256 clears the table and the rest of its group of eight codes is
// padding; 257 is the first free code. There is no run-length layer.
#include "arc/family.h"

namespace zk::arc::family {

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kFirstFree = 257;

}  // namespace

void DecodeCompress(Job& j) {
    FamilyTables& t = FamilyTablesOf(j);
    In& in = j.in;
    if (!Need(in, 8)) {
        j.corrupt = "data cut short";
        return;
    }
    const int maxBits = static_cast<int>(Take(in, 8));
    if (maxBits < 9 || maxBits > 16) {
        j.corrupt = "codes of " + std::to_string(maxBits) + " bits";
        return;
    }
    for (unsigned c = 0; c < 256; ++c) {
        t.length[c] = 1;
        t.first[c] = static_cast<uint8_t>(c);
        t.suffix[c] = static_cast<uint8_t>(c);
    }
    const unsigned maxCode = 1u << maxBits;
    uint8_t* st = t.stage.data();
    size_t pos = 0;
    int width = 9;
    unsigned next = kFirstFree;
    int prev = -1;
    unsigned group = 0;  // codes read in the current group of eight
    for (;;) {
        if (next > (1u << width) - 1 && width < maxBits) ++width;
        if (!Need(in, width)) break;
        const unsigned code = Take(in, width);
        group = (group + 1) & 7;
        if (code == kClear) {
            unsigned skip = group ? (8 - group) * static_cast<unsigned>(width) : 0;
            while (skip) {
                Fill(in);
                if (in.nb == 0) break;
                const unsigned s =
                    skip < static_cast<unsigned>(in.nb) ? skip : static_cast<unsigned>(in.nb);
                Drop(in, static_cast<int>(s));
                skip -= s;
            }
            group = 0;
            width = 9;
            next = kFirstFree;
            prev = -1;
            continue;
        }
        if (prev < 0) {
            if (code > 255) {
                j.corrupt = "first code " + std::to_string(code) + " is not a byte";
                return;
            }
            st[pos++] = static_cast<uint8_t>(code);
            prev = static_cast<int>(code);
        } else {
            unsigned c;
            if (code < next) {
                c = code;
            } else if (code == next && next < maxCode) {
                c = static_cast<unsigned>(prev);  // the string of prev and its own first byte
            } else {
                j.corrupt = "code " + std::to_string(code) + " beyond next free code " +
                            std::to_string(next);
                return;
            }
            const uint32_t len = t.length[c];
            if (pos + len + 1 > kStage) {
                Put(j.out, st, pos);
                pos = 0;
                if (j.stop()) return;
            }
            uint8_t* d = st + pos + len;
            for (unsigned e = c; e >= 256; e = t.prefix[e]) *--d = t.suffix[e];
            *--d = t.first[c];
            const uint8_t firstByte = t.first[c];
            if (code == next) st[pos + len] = firstByte;
            pos += len + (code == next);
            if (next < maxCode) {
                t.prefix[next] = static_cast<uint16_t>(prev);
                t.suffix[next] = firstByte;
                t.first[next] = t.first[prev];
                t.length[next] = t.length[prev] + 1;
                ++next;
            }
            prev = static_cast<int>(code);
        }
        if (pos >= kStage) {
            Put(j.out, st, pos);
            pos = 0;
            if (j.stop()) return;
        }
    }
    Put(j.out, st, pos);
}

}  // namespace zk::arc::family
