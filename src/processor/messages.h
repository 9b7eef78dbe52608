// The processor's lines: progress on standard output, failures on standard error, names from
// the archive and the command line shown as glyphs so that none of them drives the terminal.
#pragma once
#include <string>

#include "processor/processor_state.h"

namespace zk::processor {

// One line on standard output.
void Say(const std::string& line);

// One line on standard error, counted as a failure of the run.
void Fail(ProcessorState& s, const std::string& line);

// For a member whose data decoded past its length (the rest dropped): says so.
void SayDropped(const std::string& shown, const arc::DecodeReport& r);

// A member name as shown in messages: its code page 437 glyphs as UTF-8, control bytes too.
std::string NameInMessage(const std::string& raw);

}  // namespace zk::processor
