// An archive converted: its members written as a tar (POSIX, pax where a name or a time needs
// it, UTF-8 names) or a ZIP (deflated, names as their code page 437 bytes with the UTF-8 flag
// off, as DOS tools and emulators read them) onto a descriptor, through libarchive.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

struct archive;
struct archive_entry;

namespace zk::processor {

enum class ConvertFormat { Tar, Zip };

struct ConvertWriter {
    ConvertFormat format = ConvertFormat::Tar;
    archive* a = nullptr;
    archive_entry* entry = nullptr;
    mode_t fileMode = 0644;  // what extraction gives a new file: 0666 less the umask
    mode_t dirMode = 0755;
    std::string error;  // the library's word for the last failure
};

// An entry's names: the host path extraction writes (UTF-8), and the same path as the code
// page 437 bytes of the archive; parts joined by '/'.
struct ConvertName {
    std::string utf8;
    std::string cp437;
};

// Starts the output on fd; false with w.error set.
bool ConvertOpen(ConvertWriter& w, ConvertFormat format, int fd, mode_t umaskBits);

// A directory entry; time may be null (no valid date: the time of the run).
bool ConvertDirectory(ConvertWriter& w, const ConvertName& name, const struct timespec* time);

// A file entry of size bytes: its header, then the bytes in any number of ConvertData calls,
// which must add up to size.
bool ConvertFileBegin(ConvertWriter& w, const ConvertName& name, uint64_t size,
                      const struct timespec* time);
bool ConvertData(ConvertWriter& w, const uint8_t* p, size_t n);

// Ends the output (the tar's closing blocks, the ZIP's central directory) and frees it;
// false when the end could not be written.
bool ConvertClose(ConvertWriter& w);

}  // namespace zk::processor
