// The zk function of docs/zk.sh (installed in share/doc/zelkovan) on a real bash: it runs the
// shell, and after the exit question it leaves bash in the destination on Y, where it was on
// N, and removes its temporary file either way.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"
#include "shell_fixture.h"
#include "support.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using harness::Options;
using harness::Term;

TEST(ZkFunction, ChangesIntoTheDestinationOnlyOnYes) {
    struct Case {
        const char* answer;
        const char* endsIn;  // under the case's directory
    } cases[] = {{"y", "dest"}, {"n", "start"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const zk::test::TempDir scratch{"/tmp/zkf"};
        const fs::path& root = scratch.path;
        for (const char* d : {"start", "dest", "tmp"}) fs::create_directories(root / d);
        fs::copy_file(ZK_SOURCE_DIR "/samples/SAMPLE.ARC", root / "start/SAMPLE.ARC");
        // No processor directory: found beside the shell, as when installed.
        std::ofstream(root / "start/ZLK.CNF") << "\n2\n" << (root / "dest").string() << "\n";

        Options o;
        o.argv = {"/bin/bash",
                  "--norc",
                  "--noprofile",
                  "-c",
                  ". \"$1\" && zk SAMPLE; echo \"zk ended $? in $PWD\"; echo \"left:$(ls -A "
                  "\"$TMPDIR\")|\"",
                  "bash",
                  ZK_SOURCE_DIR "/docs/zk.sh"};
        o.cwd = (root / "start").string();
        o.env = {{"PATH", std::string(ZK_BIN_DIR) + ":/usr/bin:/bin"},
                 {"TMPDIR", (root / "tmp").string()}};
        o.unset = {"ZLK", "ZELKOVAN_CWD_FILE", "COLORTERM", "NO_COLOR"};
        Term t(o);
        ASSERT_TRUE(t.WaitForText(2, "CONFIG.TXT")) << t.Dump();
        ASSERT_TRUE(t.WaitForText(22, "Commands:")) << t.Dump();
        ASSERT_TRUE(zk::test::ExtractToFileThenAskToLeave(t)) << t.Dump();
        t.SendKey(c.answer);
        EXPECT_EQ(t.WaitExit(), 0);
        EXPECT_TRUE(t.ScreenContains("zk ended 0 in " + (root / c.endsIn).string())) << t.Dump();
        EXPECT_TRUE(t.ScreenContains("left:|")) << t.Dump();  // the temporary file is gone
        EXPECT_TRUE(fs::exists(root / "dest/CONFIG.TXT"));
    }
}

}  // namespace
}  // namespace zk
