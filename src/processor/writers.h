// Writers for the decoder that send a member's bytes to a descriptor or a stdio stream.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zk::processor {

// ctx points to the int descriptor; every byte is written, or false.
bool WriteToFd(void* ctx, const uint8_t* p, size_t n);

// ctx is the FILE*.
bool WriteToFile(void* ctx, const uint8_t* p, size_t n);

}  // namespace zk::processor
