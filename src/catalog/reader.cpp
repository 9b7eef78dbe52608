// The ARC header reader: walks the member headers of an archive in file order, skipping each
// member's stored data by a seek, and turns every header into a catalog line.
//
// The headers are parsed by arc::ParseHeader; this reader adds its own rules on top: the
// methods the processor decodes are listed (a method outside them stops the pass);
// directories are one line each, followed by what they hold (their records are read in
// line, not skipped); information items get no line; and the bytes come in blocks as
// follows.
//
// The file is read in 19-byte blocks. Bytes past the end of the file read as 0, so a header
// cut short is still listed with zeros in its missing fields, and the pass ends at the next
// header: running out of file is never an error. The blocks are served from a 4 KiB
// read-ahead window, so an archive of many small members costs a read request per window
// rather than two per header; a member larger than the window is passed over by a seek, and
// its data are never read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arc/arc.h"
#include "catalog/catalog.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/io.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace zk {
namespace {

constexpr int kBlockSize = 19;
// One read fetches up to kWindowSize bytes while the members are small, so that one read
// serves many headers; after a long skip it fetches only kShortRead, as most of a window
// would fall inside the next member's data.
constexpr size_t kWindowSize = 64 * 1024;
constexpr size_t kShortRead = 4096;
constexpr uint32_t kLongSkip = kWindowSize / 4;
constexpr size_t kNameField = 2;  // offset of the 13-byte name field in a header

// The state of one reading pass.
struct ReaderState {
    int fd = -1;
    uint64_t fileSize = 0;
    uint8_t buf[kBlockSize] = {};
    int pos = 0;             // next unread byte in buf, from 0
    int valid = 0;           // bytes of buf the file holds
    uint64_t bufOffset = 0;  // file offset of buf[0]
    bool eof = false;
    std::string path;  // host path, for the run-time error report
    std::unique_ptr<uint8_t[]> window = std::make_unique_for_overwrite<uint8_t[]>(kWindowSize);
    uint64_t windowOffset = 0;      // file offset of window[0]
    size_t windowLen = 0;           // bytes of window the file holds
    size_t readSize = kWindowSize;  // what the next read asks for
};

// Fills the read-ahead window from offset: one read request. False at the end of the file.
bool FillWindow(ReaderState& r, uint64_t offset) {
    const size_t n = platform::ReadAtOrStop(r.fd, offset, r.window.get(), r.readSize, r.path);
    r.windowOffset = offset;
    r.windowLen = n;
    return n > 0;
}

// Fetches the block at offset: up to 19 bytes, fewer for the short last block of the file.
// At or past the end of the file the end-of-file flag is set, and it stays set for the rest
// of the pass.
void FetchBlock(ReaderState& r, uint64_t offset) {
    if (offset >= r.fileSize) {
        r.eof = true;
        return;
    }
    const uint64_t windowEnd = r.windowOffset + r.windowLen;
    const bool inWindow =
        offset >= r.windowOffset &&
        (offset + kBlockSize <= windowEnd || (offset < windowEnd && windowEnd >= r.fileSize));
    if (!inWindow && !FillWindow(r, offset)) {
        r.eof = true;  // the file became shorter while it was read
        return;
    }
    const size_t at = static_cast<size_t>(offset - r.windowOffset);
    const size_t n = std::min<size_t>(kBlockSize, r.windowLen - at);
    std::memcpy(r.buf, r.window.get() + at, n);
    r.bufOffset = offset;
    r.valid = static_cast<int>(n);
    r.pos = 0;
}

uint8_t NextByte(ReaderState& r) {
    if (r.eof) return 0;
    uint8_t b = r.buf[r.pos];
    if (r.pos == r.valid - 1)
        FetchBlock(r, r.bufOffset + static_cast<uint64_t>(r.valid));
    else
        ++r.pos;
    return b;
}

void ReadBytes(ReaderState& r, int count, uint8_t* dest) {
    for (int i = 0; i < count; ++i) dest[i] = NextByte(r);
}

// Moves the reading point count bytes on: seeks to the block that holds the target and
// discards the bytes before it. A target at or past the end sets the end-of-file flag.
void SkipBytes(ReaderState& r, uint32_t count) {
    if (r.eof) return;
    uint64_t target = r.bufOffset + static_cast<uint64_t>(r.pos) + count;
    r.readSize = count > kLongSkip ? kShortRead : kWindowSize;
    FetchBlock(r, target / kBlockSize * kBlockSize);
    for (uint64_t i = 0; i < target % kBlockSize; ++i) NextByte(r);
}

enum class HeaderResult { Member, End, DirClose, Failed };

// Reads the next header into b (the bytes the header announces, zero-filled past the end of
// the file) and parses it.
HeaderResult ReadHeader(ReaderState& r, uint8_t (&b)[arc::kMaxHeaderSize], arc::MemberHeader& h,
                        std::string_view displayName, std::string& failure) {
    if (r.eof) return HeaderResult::End;
    ReadBytes(r, 2, b);
    const size_t size = arc::HeaderSize(b[1]);
    ReadBytes(r, static_cast<int>(size - 2), b + 2);
    switch (arc::ParseHeader(b, size, h)) {
        case arc::HeaderStatus::Member: break;
        case arc::HeaderStatus::End: return HeaderResult::End;
        case arc::HeaderStatus::DirClose: return HeaderResult::DirClose;
        case arc::HeaderStatus::NoMarker:
            failure = std::string(displayName) + " is not an archive, or is out of sync.";
            return HeaderResult::Failed;
        case arc::HeaderStatus::Short: break;  // not here: the whole header was read, zero-filled
    }
    if (!arc::MethodKnown(h.method) && !arc::IsDirectory(h) && !arc::IsInfoItem(h)) {
        failure = "I dont know how to handle file ";
        failure.append(reinterpret_cast<const char*>(b + kNameField), 13);
        failure += " in archive ";
        failure += displayName;
        return HeaderResult::Failed;
    }
    return HeaderResult::Member;
}

bool OpenArchive(ReaderState& r, std::string_view path) {
    // The pass only reads, so the archive is opened for reading alone.
    r.path = platform::ResolvePath(path);
    if (r.path.empty()) return false;
    r.fd = platform::OpenRegularFile(r.path, &r.fileSize);
    if (r.fd < 0) return false;
    r.eof = false;
    FetchBlock(r, 0);
    return true;
}

// "Processing: " and the archive's name, kept within the list area (columns 1 to 59) so a
// long path never runs over the status panel's frame: such a path shows its end after the
// clip mark.
std::string ProgressTitle(std::string_view displayName) {
    constexpr size_t kListWidth = 59;
    const std::string title = "Processing: ";
    return title +
           ClippedAtStart(platform::Utf8ToCp437Safe(displayName), kListWidth - title.size());
}

}  // namespace

bool ScanArchive(std::string_view path, std::string_view displayName, bool quiet,
                 std::string& failure) {
    Catalog.MembersRead = 0;
    Catalog.TotalLength = 0;
    Catalog.MoreThanListed = false;
    ReaderState r;
    if (!OpenArchive(r, path)) {
        failure = "Cannot open archvie file: " + std::string(displayName);
        return false;
    }
    if (!quiet) {
        ConGotoXY(1, 1);
        ConWriteLn(ProgressTitle(displayName));
        ConWriteLn("Reading record:");
        ScreenFlushThrottled();
    }
    bool ok = true;
    // The directories the pass is inside: their paths, and whether an end marker (Acorn) or
    // 0x1A 0x1F (ARC 6) closes them.
    struct Dir {
        std::string path;
        bool spark;  // closed by an end marker
        bool plain;  // every part of the path is a plain file name
    };
    std::vector<Dir> dirs;
    for (;;) {
        uint8_t b[arc::kMaxHeaderSize] = {};
        arc::MemberHeader h;
        HeaderResult got = ReadHeader(r, b, h, displayName, failure);
        if (got == HeaderResult::Failed) {
            ok = false;
            break;
        }
        if (got == HeaderResult::DirClose) {
            if (!dirs.empty() && !dirs.back().spark) dirs.pop_back();
            continue;
        }
        if (got == HeaderResult::End) {
            if (!r.eof && !dirs.empty() && dirs.back().spark) {
                dirs.pop_back();  // the end of a nested Acorn archive
                continue;
            }
            break;
        }
        if (arc::IsInfoItem(h)) {
            SkipBytes(r, h.storedSize);
            continue;
        }
        if (Catalog.MembersRead == kMaxLines) {
            // The catalog is full: the rest of the archive is not listed, and the user is told.
            Catalog.MoreThanListed = true;
            break;
        }
        const int n = ++Catalog.MembersRead;
        const bool isDir = arc::IsDirectory(h);
        // A type 1 header (the old short one) lists as type 2: both are stored. An Acorn header
        // lists as its plain method.
        int type = h.method == 0xFF ? 127 : h.method & 0x7F;
        if (type == 1) type = 2;
        uint8_t shown[13] = {};
        std::string text = h.name;
        if (isDir) {
            type = arc::kDirOpen;
            text = text.substr(0, 11) + "/";
        }
        std::memcpy(shown, text.data(), std::min<size_t>(text.size(), 12));
        const std::string parent = dirs.empty() ? std::string() : dirs.back().path;
        // A top-level file is written under its name with '/' and '\' as '_'.
        const bool plain =
            (dirs.empty() || dirs.back().plain) &&
            arc::IsPlainFileName(dirs.empty() && !isDir ? arc::TopLevelFileName(h.name) : h.name);
        Catalog.Lines[n] = BuildCatalogLine(shown, h.origSize, type, h.storedSize, h.date, !isDir);
        Catalog.Names[n] = h.name;
        Catalog.Dirs[n] = parent;
        Catalog.IsDir[n] = isDir;
        Catalog.PathPlain[n] = plain;
        Catalog.Lengths[n] = isDir ? 0 : h.origSize;
        if (!isDir) Catalog.TotalLength += h.origSize;
        if (!quiet) {
            ConGotoXY(17, 2);
            ConWrite(std::to_string(n));
            ScreenFlushThrottled();
        }
        if (isDir) {
            if (dirs.size() == arc::kMaxDepth) break;  // deeper is damage; the processor says so
            dirs.push_back(Dir{(parent.empty() ? "" : parent + "/") + h.name, h.spark, plain});
            continue;  // its records follow in line
        }
        SkipBytes(r, h.storedSize);
    }
    platform::CloseOrStop(r.fd, r.path);
    return ok;
}

bool StartsWithArcHeader(std::string_view hostPath) {
    const int fd = platform::OpenRegularFile(hostPath);
    if (fd < 0) return false;
    uint8_t b[arc::kMaxHeaderSize] = {};
    const size_t n = platform::ReadOrStop(fd, b, sizeof b, hostPath);
    platform::CloseOrStop(fd, hostPath);
    if (n < 2) return false;
    arc::MemberHeader h;
    const arc::HeaderStatus status = arc::ParseHeader(b, std::min(n, arc::HeaderSize(b[1])), h);
    return status == arc::HeaderStatus::Member || status == arc::HeaderStatus::End;
}

void ReadArchive() {
    std::string failure;
    // The file is named as the host spells it; the screen shows it in upper case.
    if (!ScanArchive(Browse.ArchiveFile, UpperCase(Browse.ArchiveFile), false, failure))
        Abort(failure);
}

}  // namespace zk
