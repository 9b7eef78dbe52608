#include "processor/dos_time.h"

namespace zk::processor {

// The local offset comes from localtime_r, which reads the time zone once per run (mktime
// looks at the zone file again on every call): the time is counted as UTC and moved back by
// the offset in force at the result.
bool DosToTime(uint16_t date, uint16_t time, long& offset, struct timespec& ts) {
    const int year = (date >> 9) + 1980, month = (date >> 5) & 15, day = date & 31;
    const int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
    // Days since 1970-01-01 of the civil date (a day past the month's end runs into the next
    // month, as mktime has it).
    const int y = year - (month <= 2);
    const int era = y / 400, yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const time_t asUtc = (static_cast<time_t>(era) * 146097 + doe - 719468) * 86400 + hour * 3600 +
                         minute * 60 + second;
    // The offset found for the last member is the likely one; it is checked, and found again
    // when it does not hold (another season).
    time_t v = asUtc - offset;
    for (int i = 0; i < 3; ++i) {
        struct tm local;
        if (!localtime_r(&v, &local)) return false;
        if (local.tm_gmtoff == offset) break;
        offset = local.tm_gmtoff;
        v = asUtc - offset;
    }
    ts.tv_sec = v;
    ts.tv_nsec = 0;
    return true;
}

bool MemberTime(const arc::MemberHeader& h, long& utcOffset, struct timespec& ts) {
    int64_t sec;
    long nsec;
    if (arc::RiscOsTime(h, sec, nsec)) {
        ts.tv_sec = static_cast<time_t>(sec);
        ts.tv_nsec = nsec;
        return true;
    }
    return DosToTime(h.date, h.time, utcOffset, ts);
}

}  // namespace zk::processor
