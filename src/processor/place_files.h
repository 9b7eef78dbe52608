// Placing the extracted files in the destination: a new file is written without a name and
// linked in when whole; one that replaces a file (or where unnamed files cannot be made) is
// written under a temporary name and renamed into place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "arc/arc.h"
#include "processor/processor_state.h"

namespace zk::processor {

// Opens the destination s.destArg for the run: its descriptor, its listing begun, the file
// mode from the umask. False, with why, when it is not a directory that can be opened.
bool OpenDestination(ProcessorState& s, std::string& why);

// What became of a member: written (a directory made), kept as it was at the overwrite
// question, or failed, with why as said after the member's name.
struct Extracted {
    enum class How { Written, Kept, Failed } how;
    std::string why;
};

// Makes the directory an archive directory record stands for (and its parents).
Extracted ExtractDirectory(ProcessorState& s, const arc::MemberHeader& h);

// Extracts a member; ready holds it decoded already (while the destination was being
// listed), else null and it is decoded from the archive.
Extracted ExtractMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                        const std::vector<uint8_t>* ready = nullptr);

}  // namespace zk::processor
