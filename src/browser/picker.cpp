#include "browser/picker.h"

#include "shell/state.h"

namespace zk {

std::string PickArchive(std::string_view, std::string_view) {
    Abort("The archive picker is not available yet: name an archive on the command line.");
}

}  // namespace zk
