/*
 * Hands decoded bytes on and reports a short write as false.
 */
#include "processor/writers.h"

#include <cstdio>

#include "platform/io.h"

namespace zk::processor {

bool WriteToFd(void* ctx, const uint8_t* p, size_t n) {
    return platform::WriteFully(*static_cast<int*>(ctx), p, n);
}

bool WriteToFile(void* ctx, const uint8_t* p, size_t n) {
    // Success may mean only buffered; PrintMember flushes to be sure.
    return std::fwrite(p, 1, n, static_cast<FILE*>(ctx)) == n;
}

}  // namespace zk::processor
