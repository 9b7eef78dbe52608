// Reading a DOS text file line by line, as the viewer shows it.
#include "extract/viewer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

std::vector<std::string> Lines(std::string data) {
    zk::ViewerText t;
    t.data = std::move(data);
    std::vector<std::string> lines;
    while (!zk::ViewerAtEnd(t)) lines.push_back(zk::ViewerReadLine(t));
    return lines;
}

using V = std::vector<std::string>;

TEST(ViewerText, LineEndsAndTheEndOfTheText) {
    const std::string long100(100, 'x');
    struct Case {
        const char* what;
        std::string data;
        V lines;
    } cases[] = {
        {"empty", "", {}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"last line without end", "one\r\ntwo", {"one", "two"}},
        {"CR alone", "one\rtwo\r", {"one", "two"}},
        {"LF alone", "one\ntwo\nthree\n", {"one", "two", "three"}},
        {"empty lines", "\r\n\r\na\n\n", {"", "", "a", ""}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"Ctrl-Z ends the text", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
        {"Ctrl-Z first",
         "\x1a"
         "after",
         {}},
        {"long line cut at 79", long100 + "\r\nnext\r\n", {std::string(79, 'x'), "next"}},
        {"exactly 79", std::string(79, 'y') + "\n", {std::string(79, 'y')}},
        {"other controls are characters",
         "a\tb\x07"
         "c\r\n",
         {"a\tb\x07"
          "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.data), c.lines) << c.what;
}

}  // namespace

// Read from a file in pieces, the lines come out as they do from the whole text, also where a
// CR LF or a long line straddles the edge of a piece.
TEST(ViewerText, FileReadInPiecesGivesTheSameLines) {
    std::string data;
    for (int i = 0; data.size() < 65535 - 3; ++i) data += "line " + std::to_string(i) + "\r\n";
    data.resize(65535 - 1, 'p');
    data += "\r\n";                        // CR the last byte of the first piece
    data += std::string(200, 'q') + "\n";  // long line in the second piece
    while (data.size() < 2 * 65536) data += "more\r\n";
    data.insert(2 * 65536 - 100, std::string(300, 'r'));  // and one across the next edge
    data += "tail";
    zk::test::TempDir dir("zk-viewer-");
    const std::string path = (dir / "TEXT").string();
    zk::test::WriteFile(path, data);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    zk::ViewerText t;
    t.fd = fd;
    t.more = true;
    t.path = path;
    std::vector<std::string> lines;
    while (!zk::ViewerAtEnd(t)) lines.push_back(zk::ViewerReadLine(t));
    close(fd);
    EXPECT_EQ(lines, Lines(data));
    EXPECT_EQ(lines.back(), "tail");
}
