/*
 * Sends members to standard output, either as their bare bytes or as entries of one tar or ZIP
 * stream. OpenMemberOutput has to come first: it keeps the real standard output in s.outFd and
 * points descriptor 1 at standard error, so that printed messages stay out of the data.
 * OutputMember then takes one member at a time by s.mode, and CloseMemberOutput ends the archive.
 * A damaged member is reported and the run goes on to the next, while a failed write to the output
 * sets s.outBroken, after which OutputMember does nothing.
 */
#include "processor/member_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/io.h"
#include "processor/dos_time.h"
#include "processor/member_path.h"
#include "processor/messages.h"
#include "processor/writers.h"

namespace zk::processor {

namespace {

// Standard output refused the bytes (a closed pipe, a full disk): nothing more can go out.
void OutputFailed(ProcessorState& s, const std::string& why) {
    // The flag keeps one broken pipe from being reported again for later members.
    if (s.outBroken) return;
    s.outBroken = true;
    Fail(s, "standard output: " + why);
}

// The member's path as extraction writes it (UTF-8 host names) and as stored (code page 437).
ConvertName EntryName(const arc::MemberHeader& h) {
    // Both forms are built from the same parts and differ only in encoding: dirs "A" and "B" with
    // host name "C.TXT" give "A/B/C.TXT". A directory gets its closing slash later, when its
    // header is written.
    ConvertName n;
    for (const std::string& d : h.dirs) {
        n.utf8 += platform::Cp437ToUtf8(d) + "/";
        n.cp437 += d + "/";
    }
    n.utf8 += platform::Cp437ToUtf8(HostName(h));
    n.cp437 += HostName(h);
    return n;
}

// A second member with the path of one already written (names compared without regard to
// case, as on the disks the archive came from) would replace it when the output is unpacked;
// like extraction into an empty directory, the first one stays and the second is left out.
bool FirstOfItsName(ProcessorState& s, const std::string& path) {
    std::string key = path;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The list is kept sorted by inserting at the place the search found, which the binary search
    // relies on. "Docs/READ.ME" and "docs/read.me" share one key, so the second is refused.
    const auto at = std::lower_bound(s.convertNames.begin(), s.convertNames.end(), key);
    if (at != s.convertNames.end() && *at == key) return false;
    s.convertNames.insert(at, key);
    return true;
}

void CatMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
               const std::string& shown) {
    // A member above the limit is streamed, so its bytes are out before damage can be known and
    // the message can only disown them. A smaller one is held back until it has decoded whole, and
    // a damaged one writes nothing.
    if (h.origSize > kWholeInMemory) {
        arc::DecodeReport r = arc::DecodeMember(s.decoder, w, h, WriteToFd, &s.outFd);
        if (r.result == arc::DecodeResult::WriteError)
            OutputFailed(s, std::string("write failed: ") + std::strerror(errno));
        else if (!arc::DecodedWhole(r))
            Fail(s, shown + ": " + arc::DescribeResult(r) +
                        "; the bytes written are not the member's");
        SayDropped(shown, r);
        return;
    }
    std::vector<uint8_t> data;
    data.reserve(h.origSize);
    const arc::DecodeReport r = arc::DecodeMember(s.decoder, w, h, arc::WriteToVector, &data);
    if (!arc::DecodedWhole(r)) {
        Fail(s, shown + ": " + arc::DescribeResult(r) + "; not written");
        return;
    }
    if (!platform::WriteFully(s.outFd, data.data(), data.size())) {
        OutputFailed(s, std::string("write failed: ") + std::strerror(errno));
        return;
    }
    SayDropped(shown, r);
}

void ConvertMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h,
                   const std::string& shown) {
    // Refused before its name is recorded, so it does not block a later member.
    if (!PlainPath(h)) {
        Fail(s, shown + ": not a plain file name; left out");
        return;
    }
    const ConvertName name = EntryName(h);
    if (!FirstOfItsName(s, name.utf8)) {
        Fail(s, shown + ": a member of that name is written already; left out");
        return;
    }
    if (arc::IsDirectory(h)) {
        // Extraction makes a directory and leaves its time alone: it is the time of the run.
        if (!ConvertDirectory(s.convert, name, nullptr)) OutputFailed(s, s.convert.error);
        return;
    }
    struct timespec time;
    // time is filled in only when this is true; otherwise the entry is given a null time and takes
    // that of the run.
    const bool dated = MemberTime(h, s.utcOffset, time);
    // Decoded and checked whole before the entry begins: a damaged member leaves no trace.
    std::vector<uint8_t> data;
    FILE* spool = nullptr;
    arc::DecodeReport r;
    if (h.origSize <= kWholeInMemory) {
        data.reserve(h.origSize);
        r = arc::DecodeMember(s.decoder, w, h, arc::WriteToVector, &data);
    } else {
        // The file from tmpfile vanishes when closed, so each way out from here on has to close
        // it.
        spool = std::tmpfile();
        if (!spool) {
            Fail(s,
                 shown + ": cannot make a temporary file: " + std::strerror(errno) + "; left out");
            return;
        }
        r = arc::DecodeMember(s.decoder, w, h, WriteToFile, spool);
        // Buffered bytes may meet a full disk only at the flush. Turning that into a write error
        // stops the member below, before its entry has begun.
        if (arc::DecodedWhole(r) && std::fflush(spool) != 0)
            r.result = arc::DecodeResult::WriteError;
    }
    if (!arc::DecodedWhole(r)) {
        if (spool) std::fclose(spool);
        std::string why = arc::DescribeResult(r);
        // The write that failed was to the temporary file, not to the output, so s.outBroken stays
        // unset and the next members still go out.
        if (r.result == arc::DecodeResult::WriteError)
            why = std::string("cannot hold it in a temporary file: ") + std::strerror(errno);
        Fail(s, shown + ": " + why + "; left out");
        return;
    }
    SayDropped(shown, r);
    // The size declared is the count of bytes really decoded, not the header's figure, because the
    // ConvertData calls must add up to it.
    bool ok = ConvertFileBegin(s.convert, name, r.written, dated ? &time : nullptr);
    if (ok && !spool) ok = ConvertData(s.convert, data.data(), data.size());
    if (ok && spool) {
        // Decoding left the position at the end of the file. A spool of 600 KiB then goes out in
        // pieces of 256, 256 and 88 KiB.
        std::rewind(spool);
        std::vector<uint8_t> buf(256 * 1024);
        size_t n;
        while (ok && (n = std::fread(buf.data(), 1, buf.size(), spool)) > 0)
            ok = ConvertData(s.convert, buf.data(), n);
    }
    if (spool) std::fclose(spool);
    if (!ok) {
        OutputFailed(s, s.convert.error);
        return;
    }
}

}  // namespace

bool OpenMemberOutput(ProcessorState& s) {
    // Text still buffered belongs to the real standard output and has to leave before descriptor 1
    // is redirected.
    std::fflush(stdout);
    s.outFd = dup(1);
    if (s.outFd < 0 || dup2(2, 1) < 0) {
        std::fprintf(stderr, "%s: standard output: %s\n", s.prog.c_str(), std::strerror(errno));
        return false;
    }
    if (s.mode != Mode::Tar && s.mode != Mode::Zip) return true;
    if (isatty(s.outFd)) {
        std::fprintf(stderr, "%s: a %s archive is not written to a terminal; redirect it\n",
                     s.prog.c_str(), s.mode == Mode::Tar ? "tar" : "ZIP");
        return false;
    }
    // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // entries modes 0644 and 0755.
    const mode_t mask = umask(0);
    umask(mask);
    if (!ConvertOpen(s.convert, s.mode == Mode::Tar ? ConvertFormat::Tar : ConvertFormat::Zip,
                     s.outFd, mask)) {
        std::fprintf(stderr, "%s: %s\n", s.prog.c_str(), s.convert.error.c_str());
        return false;
    }
    return true;
}

void OutputMember(ProcessorState& s, const arc::ArchiveWalk& w, const arc::MemberHeader& h) {
    if (s.outBroken) return;
    const std::string shown = NameInMessage(MemberPath(h));
    if (s.mode == Mode::Cat) {
        if (!arc::IsDirectory(h)) CatMember(s, w, h, shown);
        return;
    }
    ConvertMember(s, w, h, shown);
}

bool CloseMemberOutput(ProcessorState& s) {
    if (s.mode == Mode::Cat) return true;
    // Read before closing, since the close runs either way to free the library's objects. After an
    // earlier failure, already reported, a second one here is not reported and the result is true.
    const bool broken = s.outBroken;
    if (!ConvertClose(s.convert) && !broken) {
        OutputFailed(s, s.convert.error);
        return false;
    }
    return true;
}

}  // namespace zk::processor
