// The recovery search of the header walk: how a header is judged plausible, proved, and how
// the chain of headers after it ends. Internal to the library (walk.cpp uses it).
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "arc/arc.h"

namespace zk::arc {

// Reads up to n bytes at off; returns the count read (short only at end of file).
size_t ReadAt(int fd, uint64_t off, uint8_t* buf, size_t n);

// How the chain of headers from an offset ends, when followed as the walk follows it.
enum class ChainEnd : uint8_t {
    Nested,    // at an end marker that more records follow: the end of an archive stored
               // as a member of another
    Bad,       // it runs into bytes that are no header (more damage further on)
    CutShort,  // the file ends inside a header or a member's data
    Whole,     // at an end marker, or at the end of the file just after a member
};

// Decoding spent on candidates that fail their proof: this much for the whole walk, and four
// bytes more for every byte its searches have passed over.
constexpr uint64_t kProofAllowance = 16u << 20;

struct SearchMemo {
    struct Chain {
        ChainEnd end;
        uint64_t at;  // where it ends
    };
    std::unordered_map<uint64_t, Chain> chains;  // offset: how the chain from it ends
    // A search from noneFrom[r] onward found no proved candidate whose chain ends as well as r,
    // so none from a later offset does either.
    uint64_t noneFrom[4] = {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX};
    std::vector<uint8_t> block;
    // What the searches may still spend on proofs that fail (see kProofAllowance): shared by
    // all the searches of a walk, so that many short stretches of damage, each with a
    // candidate that decodes to much, cost no more than one long one.
    uint64_t proofAllowance = kProofAllowance;
};

// A method byte whose header length cannot be known: bit 7 set, yet no Acorn method or end.
bool ImpossibleMethod(uint8_t method);

// Searches [from, limit) for the first header that is plausible, proved and whose chain ends
// at least as well as want; failing that (and when fallback is set) the first plausible and
// proved one. Sets at and returns true when one is found. A candidate inside the data of
// oversized (when given: the member whose stored size led to the damage, and may be it) is
// taken only when that member, ended at the candidate, still decodes whole, or when the
// member does not decode whole as it stands (it is damaged anyway).
bool FindHeader(ArchiveWalk& w, uint64_t from, uint64_t limit, ChainEnd want, bool fallback,
                uint64_t& at, const MemberHeader* oversized = nullptr);

// The member decodes to its length with a matching CRC (the walk's prover decodes it).
bool DecodesWhole(ArchiveWalk& w, const MemberHeader& h);

}  // namespace zk::arc
