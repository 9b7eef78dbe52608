// The command help panels on rows 22 to 24.
#pragma once
#include "browser/keymap.h"

namespace zk {

void DrawCommandHelp();
void DrawAltHelp();

// The command that the panel's text at (row, col) names; "ALT - More Commands" and the ALT
// panel's heading stand for the Esc prefix. None where the cell names no command.
Command HelpCommandAt(int row, int col, bool altPanel);

}  // namespace zk
