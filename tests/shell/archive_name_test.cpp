#include <gtest/gtest.h>

#include "shell/command_loop.h"
#include "core/state.h"

namespace zk {
namespace {

TEST(ArchiveName, ExtensionIsLookedForInTheLastComponentOnly) {
    struct Case {
        const char* param;
        const char* file;
        const char* name;
    } cases[] = {
        {"foo", "FOO.ARC", "FOO"},
        {"foo.lzh", "FOO.LZH", "FOO"},
        {"Foo.Arc", "FOO.ARC", "FOO"},
        {"../arcs/foo", "../ARCS/FOO.ARC", "../ARCS/FOO"},
        {"./v1.2/tools", "./V1.2/TOOLS.ARC", "./V1.2/TOOLS"},
        {"/tmp/x.y/a.b.arc", "/TMP/X.Y/A.B.ARC", "/TMP/X.Y/A"},
        {"caf\xc3\xa9", "CAF\xc3\xa9.ARC", "CAF\xc3\xa9"},
    };
    for (const Case& c : cases) {
        ChooseArchiveFromParameter(c.param);
        EXPECT_EQ(Browse.ArchiveFile, c.file) << c.param;
        EXPECT_EQ(Browse.ArchiveName, c.name) << c.param;
    }
}

}  // namespace
}  // namespace zk
