/*
 * Reports on members one at a time: a test decodes and throws the bytes away, a print decodes into
 * a temporary file and then copies that to the printer, and a listing works from the header alone.
 * ListMember adds sizes and counts to the run's state as it goes, so ListTotals has to come after
 * the last member. The closing line of a test is worded from the failure count in the same state.
 */
#include "processor/test_print_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/printer.h"
#include "processor/member_path.h"
#include "processor/messages.h"
#include "processor/writers.h"

namespace zk::processor {

namespace {

// The listing's name column, 12 characters wide. A wider name (a path inside an archive
// directory) is said on a line of its own, and its figures follow under an empty column, so
// that every column stays in line.
std::string NameColumn(const std::string& shown) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "é.TXT" is 6
    // bytes but 5 wide, and gets 7 blanks.
    size_t width = 0;
    for (const char ch : shown)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++width;  // characters, not bytes
    if (width <= 12) return shown + std::string(12 - width, ' ');
    // This is said while the caller is still building its own line, so the long name comes out
    // above its figures.
    Say(shown);
    return std::string(12, ' ');
}

// PAK comments after the listing: the archive's, then those of members (numbered from 1 in
// the order of the top-level members).
void ShowComments(const std::vector<arc::TrailerRecord>& trailer) {
    for (const arc::TrailerRecord& r : trailer) {
        if (r.type != 1) continue;
        Say(r.file == 0 ? "Archive comment:" : "Comment on member " + std::to_string(r.file) + ":");
        std::string text = r.data;
        // Without its CRs, CR LF text splits cleanly at LF; trimming the end then keeps closing
        // line ends, Ctrl-Z and NUL bytes from showing as empty lines.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\x1A' || text.back() == '\0'))
            text.pop_back();
        size_t at = 0;
        // "A\nB" gives lines at 0 and 2, then at becomes 4 and the loop ends. An empty text still
        // passes once and says one blank line.
        while (at <= text.size()) {
            size_t nl = text.find('\n', at);
            if (nl == std::string::npos) nl = text.size();
            std::string line = text.substr(at, nl - at);
            // Control bytes such as ESC become blanks before the conversion, so they cannot act on
            // a terminal; tabs stay.
            for (char& c : line)
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
            Say("  " + platform::Cp437ToUtf8(line));
            at = nl + 1;
        }
    }
}

}  // namespace

void TestMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h) {
    arc::DecodeReport r = arc::DecodeMember(s.decoder, w, h, arc::WriteNowhere, nullptr);
    if (!arc::DecodedWhole(r)) {
        Fail(s, NameInMessage(MemberPath(h)) + ": " + arc::DescribeResult(r));
        return;
    }
    // A padded member counts as passed here, but the padding is still mentioned after the "ok".
    Say("Tested " + NameInMessage(MemberPath(h)) + ": ok" +
        (r.result == arc::DecodeResult::Padded ? "; " + arc::DescribeResult(r) : std::string()));
}

// The member is decoded and checked first, so that a damaged member prints nothing.
void PrintMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h) {
    const std::string shown = NameInMessage(MemberPath(h));
    // Asked before any decoding, so a printer that is not ready costs neither the work nor a
    // temporary file.
    if (!platform::PrinterCanDeliver()) {
        Fail(s, shown + ": printer not ready; not printed");
        return;
    }
    FILE* tmp = std::tmpfile();
    if (!tmp) {
        Fail(s, shown + ": cannot make a temporary file: " + std::strerror(errno));
        return;
    }
    arc::DecodeReport r = arc::DecodeMember(s.decoder, w, h, WriteToFile, tmp);
    // Writes to tmp are buffered, so a full disk may show only at the flush; the result is changed
    // to make the check below refuse the member.
    if (arc::DecodedWhole(r) && std::fflush(tmp) != 0) r.result = arc::DecodeResult::WriteError;
    if (!arc::DecodedWhole(r)) {
        std::fclose(tmp);
        Fail(s, shown + ": " + arc::DescribeResult(r) + "; not printed");
        return;
    }
    SayDropped(shown, r);
    std::rewind(tmp);
    platform::PrintJob job;
    if (!platform::PrintJobOpen(job)) {
        // Kept at once, because fclose may change errno before it is looked at.
        const int err = errno;
        std::fclose(tmp);
        // ENXIO: a FIFO that no one reads.
        Fail(s, shown + (err == ENXIO ? std::string(": printer not ready; not printed")
                                      : std::string(": printing failed")));
        return;
    }
    bool ok = true;
    std::vector<char> buf(64 * 1024);
    size_t n;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), tmp)) > 0)
        ok = platform::PrintJobWrite(job, buf.data(), n);
    // fread returns 0 at the end and on an error alike; only ferror tells a job that was cut off
    // from a complete one.
    if (ok && std::ferror(tmp)) ok = false;
    // An open job is closed even after a failed write, and a failed close spoils a job whose
    // writes all succeeded.
    if (job.open && !platform::PrintJobClose(job)) ok = false;
    std::fclose(tmp);
    if (!ok) {
        Fail(s, shown + ": printing failed");
        return;
    }
    Say("Printed " + shown);
}

void ListHeading() {
    Say("Name             Length  Method         Stored Ratio  Date       Time   CRC");
    Say("------------ ----------  ---------- ---------- -----  ---------- -----  ----");
}

void ListMember(ProcessorState& s, const arc::MemberHeader& h, bool cutShort) {
    char date[16] = "", time[8] = "";
    // A zero date leaves both columns blank. Otherwise 0x1A6F reads as 13, 3 and 15: 1993-03-15.
    // The seconds in the time's low five bits are not shown.
    if (h.date != 0) {
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1980 + (h.date >> 9), (h.date >> 5) & 15,
                      h.date & 31);
        std::snprintf(time, sizeof time, "%02d:%02d", h.time >> 11, (h.time >> 5) & 63);
    }
    char line[4200];
    if (arc::IsDirectory(h)) {
        // Its sizes are those of the records inside it: no ratio, and no part of the totals.
        std::snprintf(line, sizeof line, "%s %10s  %-10s %10s %5s  %-10s %-5s",
                      NameColumn(NameInMessage(MemberPath(h) + "/")).c_str(), "", "Subdir", "", "",
                      date, time);
        Say(line);
        return;
    }
    // The space saved in percent, as the shell's catalog shows it.
    const long long ratio =
        h.origSize && h.storedSize
            ? 100 - static_cast<long long>(uint64_t{h.storedSize} * 100 / h.origSize)
            : 0;
    // 1,000 bytes stored as 250 give 75%; stored as 1,100 they give -10%, hence the signed format.
    // An empty member shows 0%.
    std::snprintf(line, sizeof line, "%s %10u  %-10s %10u %4lld%%  %-10s %-5s  %04X",
                  NameColumn(NameInMessage(MemberPath(h))).c_str(), h.origSize,
                  arc::MethodName(h.method).c_str(), h.storedSize, ratio, date, time, h.crc);
    Say(cutShort ? std::string(line) + "  cut short" : std::string(line));
    // A member cut short counts here too, with the sizes its header claims.
    s.totalLength += h.origSize;
    s.totalStored += h.storedSize;
    ++s.files;
}

void ListTotals(const ProcessorState& s, const std::vector<arc::TrailerRecord>& trailer) {
    Say("------------ ----------             ----------");
    char line[96];
    std::snprintf(line, sizeof line, "%-12s %10llu  %-10s %10llu",
                  (std::to_string(s.files) + " files").c_str(),
                  static_cast<unsigned long long>(s.totalLength), "",
                  static_cast<unsigned long long>(s.totalStored));
    Say(line);
    ShowComments(trailer);
}

void SayTestResult(const ProcessorState& s) {
    Say(s.failures == 0   ? std::string("No errors")
        : s.failures == 1 ? std::string("1 error")
                          : std::to_string(s.failures) + " errors");
}

}  // namespace zk::processor
