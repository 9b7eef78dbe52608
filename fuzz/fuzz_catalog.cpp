// Fuzz target for the catalog's header reader: the input is a whole archive, read the way the
// shell reads it before showing the main screen. Checks that the reader ends or fails with a
// message, never lists more than the catalog holds, and builds lines that fit the list.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalog/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int fd = memfd_create("archive", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    std::string failure;
    const bool ok = zk::ScanArchive(path, "FUZZ.ARC", true, failure);
    if (ok != failure.empty()) std::abort();
    if (!ok && failure.find("FUZZ.ARC") == std::string::npos) std::abort();
    const zk::CatalogState& c = zk::Catalog;
    if (c.MembersRead < 0 || c.MembersRead > zk::kMaxLines) std::abort();
    if (c.MoreThanListed && c.MembersRead != zk::kMaxLines) std::abort();
    uint64_t total = 0;
    for (int i = 1; i <= c.MembersRead; ++i) {
        if (c.Lines[i].size() > 59) std::abort();
        total += c.Lengths[i];
    }
    if (ok && total != c.TotalLength) std::abort();
    return 0;
}
