// A member's file time: DOS date and time as local time, or an Acorn header's RISC OS stamp.
#pragma once
#include <cstdint>
#include <ctime>

#include "arc/arc.h"

namespace zk::processor {

// The DOS date and time as a local time; false when the header holds no valid date.
// utcOffset carries the local zone's offset from one call to the next (see the definition).
bool DosToTime(uint16_t date, uint16_t time, long& utcOffset, struct timespec& ts);

// The file time of a member: the RISC OS time stamp of an Acorn header, else the DOS date.
bool MemberTime(const arc::MemberHeader& h, long& utcOffset, struct timespec& ts);

}  // namespace zk::processor
