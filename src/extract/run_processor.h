// Running the archive processor on a pseudo-terminal of 80 x 25 (80 x 24 on a terminal of 24
// rows) inside the shell's screen: its output is drawn through the console from where the
// console's cursor stands, and the user's keys go to it while it runs, so it can ask its
// questions.
#pragma once
#include <string>
#include <vector>

namespace zk {

// Runs argv[0] with its arguments and waits until it ends. Returns its exit status (128 +
// signal when a signal ended it), or -1 when it could not be started, which is said on the
// console.
int RunProcessor(const std::vector<std::string>& argv);

}  // namespace zk
