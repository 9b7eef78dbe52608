/*
 * Builds binary test data from readable hex text.
 */
#include "arc_test_util.h"

#include <sstream>

namespace zk::arctest {

std::string Bytes(const char* hex) {
    std::string out;
    // Tokens split at whitespace, so empty text gives no bytes.
    std::istringstream in(hex);
    std::string tok;
    while (in >> tok) out += static_cast<char>(std::stoi(tok, nullptr, 16));
    return out;
}

}  // namespace zk::arctest
