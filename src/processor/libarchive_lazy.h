// libarchive, loaded when --tar or --zip first needs it rather than at every start.
#pragma once

namespace zk::processor {

// Null when libarchive is loaded (loading it now if need be); else why it cannot be.
const char* LibarchiveMissing();

}  // namespace zk::processor
