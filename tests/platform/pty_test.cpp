// The pseudo-terminal runner with small shell programs: output, input, environment, end.
#include "platform/pty.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zk::platform::PtyChild;

// What one run left behind: everything read from the terminal, and how the child ended. The status
// stays at -1 when the spawn itself fails; the output then holds the error text, so a failed
// comparison shows the reason.
struct ChildRun {
    std::string output;
    int status = -1;
};

// Runs the program to its end, writing input once its first output has arrived.
ChildRun RunToEnd(const std::vector<std::string>& argv, const std::string& input = "",
                  const std::vector<std::string>& env = {}) {
    PtyChild child;
    std::string error;
    ChildRun r;
    if (!zk::platform::PtySpawn(child, argv, env, 25, 80, error)) {
        r.output = "spawn failed: " + error;
        return r;
    }
    bool sent = input.empty();
    uint8_t buf[1024];
    // A read below zero ends the loop, a positive count is kept and followed at once by another
    // read, and zero leads to a wait. Waiting only after a read of zero means pending output is
    // drained first.
    for (;;) {
        int n = zk::platform::PtyRead(child, buf, sizeof buf);
        if (n < 0) break;
        if (n > 0) {
            r.output.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            // The input goes out once, after the first output, so the program is known to be
            // running and at its prompt. A program that prints nothing is never sent its input.
            if (!sent) {
                zk::platform::PtyWrite(child, input);
                sent = true;
            }
            continue;
        }
        zk::platform::PtyPoll(child, -1, 5000);
    }
    r.status = zk::platform::PtyFinish(child);
    return r;
}

TEST(Pty, OutputAndExitStatus) {
    struct Case {
        const char* script;
        std::string output;
        int status;
    } cases[] = {
        {"printf 'one\\ntwo'", "one\r\ntwo", 0},  // the terminal turns LF into CR LF
        {"printf x; exit 3", "x", 3},
        {"printf y; kill -TERM $$", "y", 128 + 15},
        {"[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && printf tty", "tty", 0},
        {"stty size", "25 80\r\n", 0},
        {"printf \"$TERM $EXTRA\"", "dumb more", 0},
    };
    // A child killed by a signal is expected as 128 plus the signal number, so TERM gives 143. The
    // size case reads back the 25 rows and 80 columns that RunToEnd passes to the spawn.
    for (const Case& c : cases) {
        ChildRun r = RunToEnd({"/bin/sh", "-c", c.script}, "", {"TERM=dumb", "EXTRA=more"});
        EXPECT_EQ(r.output, c.output) << c.script;
        EXPECT_EQ(r.status, c.status) << c.script;
    }
}

TEST(Pty, InputReachesTheChild) {
    // The carriage return ends the line as the Enter key would. The answer is searched for, not
    // compared whole, because the prompt and the terminal's echo of the typing can be in the
    // output too.
    ChildRun r = RunToEnd({"/bin/sh", "-c", "printf '?'; read answer; printf \"[%s]\" \"$answer\""},
                          "yes please\r");
    EXPECT_NE(r.output.find("[yes please]"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0);
}

TEST(Pty, ArgumentsArriveWholeAndAProgramThatCannotRunSaysSo) {
    // The word "sh" becomes $0, so "$@" holds the three arguments after it and printf repeats its
    // format for each. The empty one must survive as <> and the star must not be expanded.
    ChildRun r = RunToEnd({"/bin/sh", "-c", "printf '<%s>' \"$@\"", "sh", "a b", "", "*"});
    EXPECT_EQ(r.output, "<a b><><*>");

    ChildRun missing = RunToEnd({"/nonexistent/pkxarc", "X"});
    // RunToEnd would leave -1 if the spawn had been refused, so 127 shows that the failure arrives
    // as an exit status, with the message in the output.
    EXPECT_EQ(missing.status, 127);
    EXPECT_NE(missing.output.find("Cannot run /nonexistent/pkxarc"), std::string::npos)
        << missing.output;
}

TEST(Pty, WaitsWithoutSpinning) {
    PtyChild child;
    std::string error;
    ASSERT_TRUE(
        zk::platform::PtySpawn(child, {"/bin/sh", "-c", "sleep 0.3; printf z"}, {}, 25, 80, error));
    // Counts the waits. The child is silent for 0.3 seconds, so a wait that returned at once would
    // push the count far past the limit of 10.
    int polls = 0;
    std::string out;
    uint8_t buf[64];
    for (;;) {
        int n = zk::platform::PtyRead(child, buf, sizeof buf);
        if (n < 0) break;
        if (n > 0) {
            out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            continue;
        }
        ++polls;
        zk::platform::PtyPoll(child, -1, -1);
    }
    EXPECT_EQ(zk::platform::PtyFinish(child), 0);
    EXPECT_EQ(out, "z");
    EXPECT_LT(polls, 10);
}

}  // namespace
