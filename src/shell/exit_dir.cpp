#include "shell/exit_dir.h"

#include <climits>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/runerror.h"
#include "platform/terminal.h"
#include "screen/screen.h"

namespace zk {

void LeaveUserIn(std::string_view dir) {
    ScreenFlush();
    platform::TermRestore();
    // The panel shows an upper-cased name; the directory handed on is the one on disk.
    std::string host = platform::ResolvePath(dir);
    char real[PATH_MAX];
    if (realpath(host.c_str(), real)) host = real;
    const char* file = std::getenv("ZELKOVAN_CWD_FILE");
    if (file && *file) {
        FILE* f = std::fopen(file, "w");
        if (!f) platform::RunErrorFromErrno(std::string("cannot write ") + file, errno, true);
        std::fprintf(f, "%s\n", host.c_str());
        if (std::fclose(f) != 0) platform::RunErrorFromErrno(std::string("cannot write ") + file, errno, true);
        return;
    }
    std::string line = "Extracted files are in " + host + "\r\n";
    platform::TermWrite(line);
}

}  // namespace zk
