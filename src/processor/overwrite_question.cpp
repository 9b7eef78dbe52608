/*
 * Turns one key read from descriptor 0 into the answer for the file at hand; "all" and "none" are
 * also kept in s.overwrite, which later calls consult before they ask.
 */
#include "processor/overwrite_question.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/cp437.h"
#include "processor/messages.h"

namespace zk::processor {

// The answer is one key, taken without Enter and without echo (the terminal's mode is put
// back before the word for the answer is said).
Answer AskOverwrite(ProcessorState& s, const std::string& shown) {
    if (s.overwrite == Overwrite::All) return Answer::Yes;
    if (s.overwrite == Overwrite::None) return Answer::No;
    // Tested after the standing answers, so All still gives Yes without a terminal.
    if (!s.terminal) return Answer::NoTerminal;
    std::printf("%s exists. Overwrite? (y)es, (n)o, (a)ll, n(o)ne: ",
                platform::HostTextGlyphs(shown).c_str());
    // The question ends without a newline, so it must be flushed to show before the read waits.
    std::fflush(stdout);
    struct termios saved, raw;
    const bool haveMode = tcgetattr(0, &saved) == 0;
    if (haveMode) {
        raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
    }
    // These defaults already fit "none" and a failed read, so those branches set only s.overwrite.
    Answer a = Answer::No;
    const char* word = "none";
    for (;;) {
        char c;
        ssize_t k = read(0, &c, 1);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            // At end of input or on a read error no key can come, so the remaining files are kept
            // too.
            s.overwrite = Overwrite::None;
            break;
        }
        if (c == 'y' || c == 'Y') {
            a = Answer::Yes;
            word = "yes";
        } else if (c == 'n' || c == 'N') {
            word = "no";
        } else if (c == 'a' || c == 'A') {
            a = Answer::Yes;
            s.overwrite = Overwrite::All;
            word = "all";
        } else if (c == 'o' || c == 'O') {
            s.overwrite = Overwrite::None;
        } else {
            // Enter or another unlisted key is passed over without repeating the question.
            continue;
        }
        break;
    }
    if (haveMode) tcsetattr(0, TCSANOW, &saved);
    Say(word);
    return a;
}

}  // namespace zk::processor
