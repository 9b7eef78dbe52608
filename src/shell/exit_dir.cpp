#include "shell/exit_dir.h"

#include <string>

#include "platform/files.h"
#include "platform/io.h"
#include "platform/terminal.h"
#include "screen/screen.h"

namespace zk {

void LeaveUserIn(std::string_view dir) {
    // The panel shows an upper-cased name; the directory handed on is spelt as on disk.
    const std::string host = platform::ResolvePath(dir);
    // Entering it first proves it is still there: if not, the program stops with the
    // run-time error report, written on the normal screen once the program's screen is gone.
    platform::ChangeDirOrStop(host, dir);
    ScreenFlush();
    platform::TermRestore();
    const std::string file = platform::EnvValue("ZELKOVAN_CWD_FILE");
    if (!file.empty()) {
        platform::WriteTextFileOrStop(file, host + "\n");
        return;
    }
    // No shell function is waiting for the directory: name it, so the user can go there.
    platform::TermWrite("Extracted files are in " + host + "\r\n");
}

}  // namespace zk
