// Start-up, the command loop and the exit sequence of the shell.
#pragma once
#include <string_view>

namespace zk {

// The program entry: runs the shell and never returns on a terminal session.
int ShellMain(int argc, char** argv);

// Settles ArchiveName and ArchiveFile from the first command-line parameter.
void ChooseArchiveFromParameter(std::string_view param);

void ArchiveSetUp();
void CommandLoop();
[[noreturn]] void ExitSequence();

}  // namespace zk
