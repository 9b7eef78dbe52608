// The destination path: the directory the archive processor writes extracted members into.
// A candidate is completed to an absolute path, proved writable by creating and erasing a
// probe file, created on request when it is not, shown in the status panel, and kept.
#pragma once
#include <string>
#include <string_view>

namespace zk {

// Settles Dest.DestPath (asking for a new one first when prompt is true), redraws the
// Destination and Free fields and returns it. The path kept is the host's own spelling of
// the directory; the panel and the dialogs show it in upper case.
std::string CheckDestination(bool prompt);

// The absolute form of a candidate: empty gives startDir, a trailing "/" goes (except on
// "/" itself), "~" and "~/..." start at home, a relative path is put under startDir, and
// "." and ".." components and repeated separators are folded away by the text alone.
std::string NormaliseDestination(std::string_view candidate, std::string_view startDir,
                                 std::string_view home);

// True when a file can be created in the directory. The probe file is created exclusively
// (Files.$$$, or a unique name beside it when that exists), never written, and erased; an
// existing file of that name is not touched.
bool ProbeDirectory(std::string_view dir);

}  // namespace zk
