// The question asked before an existing file is replaced, read key by key from the terminal.
#pragma once
#include <string>

#include "processor/processor_state.h"

namespace zk::processor {

enum class Answer { Yes, No, NoTerminal };

// Asks whether the existing file shown may be replaced, unless an earlier "all" or "none"
// answered for the rest of the run. Without a terminal nothing is replaced (NoTerminal).
Answer AskOverwrite(ProcessorState& s, const std::string& shown);

}  // namespace zk::processor
