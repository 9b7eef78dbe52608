#include "print/print_titles.h"

#include "browser/main_screen.h"
#include "screen/console.h"

namespace zk {

void PrintCatalogTitles() {
    SaveScreen();
    DrawMessageBox("Printing is not available in this build. Press any key");
    while (ReadKey() == 0) {
    }
    RestoreScreen();
}

}  // namespace zk
