// The ARC tests' archive on disk: bytes written to a file in a directory of its own and opened
// for reading, for the walk and the decoders, which read by descriptor. The descriptor is
// closed and the directory removed when it goes.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "arc_test_util.h"

namespace zk::arctest {

struct ArchiveFile {
    explicit ArchiveFile(const std::string& bytes) : dir(MakeTempDir()) {
        WriteFile(dir + "/a.arc", bytes);
        fd = open((dir + "/a.arc").c_str(), O_RDONLY);
    }
    ~ArchiveFile() {
        if (fd >= 0) close(fd);
        RemoveTree(dir);
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    std::string dir;
    int fd = -1;
};

}  // namespace zk::arctest
