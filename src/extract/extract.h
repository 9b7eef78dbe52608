// Extracting members with the archive processor.
#pragma once

namespace zk {

void ExtractCurrent();
void ExtractTagged();

}  // namespace zk
