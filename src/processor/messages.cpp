#include "processor/messages.h"

#include <cstdio>

#include "platform/cp437.h"

namespace zk::processor {

// Every line goes out with its control characters as glyphs: names come from the archive and
// the command line, and none of them may drive the terminal that shows the line.
// Standard output goes out line by line only to a terminal (the C library does that by
// itself); into a file or a pipe it is buffered, and written before anything on standard
// error and at the end.
void Say(const std::string& line) {
    std::fputs(platform::HostTextGlyphs(line).c_str(), stdout);
    std::fputc('\n', stdout);
}

void Fail(ProcessorState& s, const std::string& line) {
    std::fflush(stdout);
    std::fputs(platform::HostTextGlyphs(line).c_str(), stderr);
    std::fputc('\n', stderr);
    ++s.failures;
}

void SayDropped(const std::string& shown, const arc::DecodeReport& r) {
    if (r.result == arc::DecodeResult::Padded) Say(shown + ": " + arc::DescribeResult(r));
}

std::string NameInMessage(const std::string& raw) {
    if (raw.empty()) return "\"\"";
    return platform::Cp437ToUtf8Glyphs(raw);
}

}  // namespace zk::processor
