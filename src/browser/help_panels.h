// The command help panels on rows 22 to 24.
#pragma once

namespace zk {

void DrawCommandHelp();
void DrawAltHelp();

}  // namespace zk
