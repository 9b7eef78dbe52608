// Start-up, the command loop and the exit sequence of the shell.
#pragma once
#include <string>
#include <string_view>

namespace zk {

// The program entry: runs the shell and never returns on a terminal session.
int ShellMain(int argc, char** argv);

// Settles ArchiveName and ArchiveFile from the first command-line parameter.
void ChooseArchiveFromParameter(std::string_view param);

// Reads the archive in ArchiveFile as a re-log does; a failure ends the program through Abort.
void ArchiveSetUp();
// The same for an archive opened inside another: a failure to read it returns false with the
// message that would have ended the program (displayName names the archive in it).
bool ArchiveSetUpOrFail(std::string_view displayName, std::string& failure);
void CommandLoop();
[[noreturn]] void ExitSequence();

}  // namespace zk
