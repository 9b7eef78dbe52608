// The catalog: one fixed-width line per archive member, with the member count and the total
// uncompressed length. The archive picker borrows the same storage for its own list.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"

namespace zk {

constexpr uint8_t kTagMark = 0x10;
constexpr const char* kCatalogHeading =
    " File            Length   Method      Size  Ratio    Date  ";

struct CatalogState {
    // Lines 1 to kMaxLines (index 0 unused): code page 437 text, at most 59 characters.
    std::array<std::string, kMaxLines + 1> Lines;
    // The member's own name from its header (bytes before the first NUL, at most 12), for
    // every line; the picker keeps the real file name of its entry here.
    std::array<std::string, kMaxLines + 1> Names;
    // For a member inside archive directories, their path (names joined by '/'); else "".
    std::array<std::string, kMaxLines + 1> Dirs;
    // The line is a directory: what it holds follows it.
    std::array<bool, kMaxLines + 1> IsDir{};
    // Every part of the member's path (its directories and its name) is a plain file name.
    std::array<bool, kMaxLines + 1> PathPlain{};
    // The member's uncompressed length from its header (0 for a directory).
    std::array<uint64_t, kMaxLines + 1> Lengths{};
    int MembersRead = 0;
    uint64_t TotalLength = 0;
    // The archive holds more members than the catalog lists (it keeps the first 900).
    bool MoreThanListed = false;
};

extern CatalogState Catalog;

// Builds the 59-character catalog line of a member. name13: the 13-byte name field. Without
// showRatio the ratio column is blank (a directory's sizes are those of its records).
std::string BuildCatalogLine(const uint8_t* name13, uint32_t length, int type, uint32_t storedSize,
                             uint16_t date, bool showRatio = true);

// A catalog line's member as stored: its directories and its name (for messages).
std::string CatalogPath(int line);

// The path the processor knows the member by: CatalogPath, with a top-level file's '/' and
// '\' as '_' (the name it is written under).
std::string CatalogHostPath(int line);

// Reads the member headers of Browse.ArchiveFile into the catalog, showing the progress
// lines; every failure ends the program through Abort. An archive of more than kMaxLines
// members fills the catalog with the first kMaxLines and sets Catalog.MoreThanListed.
void ReadArchive();

// The reading pass of ReadArchive on the archive file path (shown as displayName), without
// the progress lines when quiet: true at the regular end, else false with the message that
// ReadArchive stops with.
bool ScanArchive(std::string_view path, std::string_view displayName, bool quiet,
                 std::string& failure);

// Whether the file begins with an ARC header (a member's or the end marker); false when it
// cannot be read.
bool StartsWithArcHeader(std::string_view hostPath);

// What the user is told when Catalog.MoreThanListed is set.
constexpr const char* kMoreThanListedText = "More than 900 members: only the first 900 are listed.";

}  // namespace zk
