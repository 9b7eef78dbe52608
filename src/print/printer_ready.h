// The printer-ready check: while the printer cannot take output, a blinking warning box and
// the bell until the user has made it ready or gives up with Esc.
#pragma once

namespace zk {

// True when the printer can take output, at once or after the user fixed it; false when
// the user gave up with Esc. Saves nothing: a box it drew stays until the caller draws over
// it or restores the screen.
bool PrinterReady();

}  // namespace zk
