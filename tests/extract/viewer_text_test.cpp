// Reading a DOS text file line by line, as the viewer shows it.
#include "extract/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(std::string data) {
    zk::ViewerText t{std::move(data)};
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
        {"Ctrl-Z first", "\x1a" "after", {}},
        {"long line cut at 79", long100 + "\r\nnext\r\n", {std::string(79, 'x'), "next"}},
        {"exactly 79", std::string(79, 'y') + "\n", {std::string(79, 'y')}},
        {"other controls are characters", "a\tb\x07" "c\r\n", {"a\tb\x07" "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.data), c.lines) << c.what;
}

}  // namespace
