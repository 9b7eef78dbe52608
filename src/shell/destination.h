// The destination path: normalised, proved writable, created on request, shown.
#pragma once
#include <string>

namespace zk {

// Settles Dest.DestPath (asking for a new one first when prompt is true) and returns it.
std::string CheckDestination(bool prompt);

}  // namespace zk
