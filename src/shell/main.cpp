/*
 * Passes the arguments on and returns the shell's result as exit status.
 */
#include "shell/command_loop.h"

int main(int argc, char** argv) { return zk::ShellMain(argc, argv); }
