#include <gtest/gtest.h>

#include "core/state.h"
#include "shell/command_loop.h"

namespace zk {
namespace {

TEST(ArchiveName, ExtensionIsLookedForInTheLastComponentOnly) {
    struct Case {
        const char* param;
        const char* file;
        const char* name;
    } cases[] = {
        // None of these exists: the file stays as typed (with ".ARC" added), the name is shown
        // in upper case.
        {"foo", "foo.ARC", "FOO"},
        {"foo.lzh", "foo.lzh", "FOO"},
        {"Foo.Arc", "Foo.Arc", "FOO"},
        {"../arcs/foo", "../arcs/foo.ARC", "../ARCS/FOO"},
        {"./v1.2/tools", "./v1.2/tools.ARC", "./V1.2/TOOLS"},
        {"/tmp/x.y/a.b.arc", "/tmp/x.y/a.b.arc", "/TMP/X.Y/A"},
        {"caf\xc3\xa9", "caf\xc3\xa9.ARC", "CAF\xc3\xa9"},
    };
    for (const Case& c : cases) {
        ChooseArchiveFromParameter(c.param);
        EXPECT_EQ(Browse.ArchiveFile, c.file) << c.param;
        EXPECT_EQ(Browse.ArchiveName, c.name) << c.param;
    }
}

}  // namespace
}  // namespace zk
