#include "shell/exit_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/runerror.h"
#include "platform/terminal.h"
#include "screen/screen.h"

namespace zk {

void LeaveUserIn(std::string_view dir) {
    // The panel shows an upper-cased name; the directory handed on is spelt as on disk.
    const std::string host = platform::ResolvePath(dir);
    // Entering it first proves it is still there: if not, the program stops with the
    // run-time error report, and the last screen is still on the terminal.
    if (host.empty() || chdir(host.c_str()) != 0)
        platform::RunErrorFromErrno("changing to " + std::string(dir), host.empty() ? ENOENT : errno);
    ScreenFlush();
    platform::TermRestore();
    const char* file = std::getenv("ZELKOVAN_CWD_FILE");
    if (file && *file) {
        const std::string what = std::string("writing ") + file;
        FILE* f = std::fopen(file, "w");
        if (!f) platform::RunErrorFromErrno(what, errno, true);
        const bool written = std::fputs(host.c_str(), f) >= 0 && std::fputc('\n', f) != EOF;
        const int err = errno;
        if (std::fclose(f) != 0 || !written) platform::RunErrorFromErrno(what, written ? errno : err, true);
        return;
    }
    // No shell function is waiting for the directory: name it, so the user can go there.
    platform::TermWrite("Extracted files are in " + host + "\r\n");
}

}  // namespace zk
