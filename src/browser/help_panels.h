// The command help panels on rows 22 to 24.
#pragma once
#include <cstdint>

namespace zk {

void DrawCommandHelp();
void DrawAltHelp();

// The key that the panel's text at (row, col) names, as the command loop reads it: a
// character in ch, or an extended key (ch 0 and its code). "ALT - More Commands" and the ALT
// panel's heading stand for Esc, the Alt prefix. False where the cell names no command.
bool HelpCommandAt(int row, int col, bool altPanel, uint8_t& ch, uint8_t& code);

}  // namespace zk
