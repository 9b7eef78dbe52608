#include "shell/destination.h"

#include "browser/main_screen.h"
#include "shell/state.h"

namespace zk {

// Until the full check is built the destination is taken as it stands: it is shown, not
// proved writable.
std::string CheckDestination(bool) {
    if (Dest.DestPath.empty()) Dest.DestPath = Browse.StartDir;
    ShowDestination(Dest.DestPath);
    return Dest.DestPath;
}

}  // namespace zk
