// Extracting members with the archive processor: the member under the bar to the screen,
// the printer or a file (key E), and every tagged member to files (Alt-E).
#pragma once

namespace zk {

void ExtractCurrent();
void ExtractTagged();

}  // namespace zk
