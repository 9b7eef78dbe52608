#include "extract/extract.h"

#include "browser/main_screen.h"
#include "screen/console.h"

namespace zk {

namespace {
void NotYet() {
    SaveScreen();
    DrawMessageBox("Extraction is not available in this build. Press any key");
    while (ReadKey() == 0) {
    }
    RestoreScreen();
}
}  // namespace

void ExtractCurrent() { NotYet(); }
void ExtractTagged() { NotYet(); }

}  // namespace zk
