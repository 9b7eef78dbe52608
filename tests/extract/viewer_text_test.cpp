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

namespace {

// A text in a file, read through a ViewerText as the viewer reads it.
struct FileText {
    zk::test::TempDir dir{"zk-viewer-"};
    int fd = -1;
    zk::ViewerText t;
    explicit FileText(const std::string& data) {
        const std::string path = (dir / "TEXT").string();
        zk::test::WriteFile(path, data);
        fd = open(path.c_str(), O_RDONLY);
        t.fd = fd;
        t.more = true;
        t.path = path;
    }
    ~FileText() { close(fd); }
};

// Texts whose lines cross the edges of the pieces read and of the index's notes: short
// lines, lines longer than a piece, CR LF pairs split by an edge, a Ctrl-Z before the end.
std::vector<std::pair<const char*, std::string>> IndexTexts() {
    std::string shortLines, longLines, mixed, ctrlZ;
    for (int i = 0; i < 3000; ++i) shortLines += "short line " + std::to_string(i) + "\r\n";
    for (int i = 0; i < 9; ++i) longLines += std::string(100000, static_cast<char>('a' + i)) + "\n";
    for (int i = 0; i < 400; ++i) {
        mixed += "m" + std::to_string(i);
        mixed += std::string(static_cast<size_t>((i * 7919) % 3000), 'x');
        mixed += i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n";
        if (i % 97 == 0) mixed += std::string(70000, 'y') + "\r\n";
    }
    ctrlZ = shortLines.substr(0, 20000) + "\x1a" + shortLines;
    return {{"short lines", shortLines},
            {"lines longer than a piece", longLines},
            {"mixed lengths and line ends", mixed},
            {"a Ctrl-Z ends the text", ctrlZ}};
}

}  // namespace

// Any line is found again by its number, going back or forward in any order, as the reading
// from the start gave it; the count of lines is that of the reading; past the last line there
// is none.
TEST(ViewerText, LinesAreFoundAgainByNumber) {
    for (const auto& [what, data] : IndexTexts()) {
        SCOPED_TRACE(what);
        const std::vector<std::string> lines = Lines(data);
        ASSERT_FALSE(lines.empty());
        const uint64_t n = lines.size();
        FileText f(data);
        // Forward by leaps before anything is known, then back, then scattered.
        std::vector<uint64_t> order;
        for (uint64_t k = 1; k <= n; k += 37) order.push_back(k);
        for (uint64_t k = n; k >= 1; k = k > 13 ? k - 13 : 0) order.push_back(k);
        for (uint64_t k = 1; k <= n; ++k) order.push_back((k * 7717) % n + 1);
        for (uint64_t k : order) {
            ASSERT_TRUE(zk::ViewerSeekLine(f.t, k)) << k;
            ASSERT_EQ(zk::ViewerReadLine(f.t), lines[k - 1]) << k;
        }
        EXPECT_EQ(zk::ViewerLineCount(f.t), n);
        EXPECT_FALSE(zk::ViewerSeekLine(f.t, n + 1));
        EXPECT_TRUE(zk::ViewerAtEnd(f.t));
        EXPECT_TRUE(zk::ViewerSeekLine(f.t, 1));
        EXPECT_EQ(zk::ViewerReadLine(f.t), lines[0]);

        // Counted first, without reading a line: the same count.
        FileText g(data);
        EXPECT_EQ(zk::ViewerLineCount(g.t), n);
        ASSERT_TRUE(zk::ViewerSeekLine(g.t, n));
        EXPECT_EQ(zk::ViewerReadLine(g.t), lines[n - 1]);
    }
}

// The index of line starts takes at most 8 bytes a line, whatever the lengths of the lines.
TEST(ViewerText, TheIndexTakesAtMostEightBytesALine) {
    for (const auto& [what, data] : IndexTexts()) {
        SCOPED_TRACE(what);
        FileText f(data);
        const uint64_t n = zk::ViewerLineCount(f.t);
        EXPECT_LE(f.t.index.marks.size() * sizeof(zk::ViewerLineIndex::Mark), 8 * n + 16);
    }
}
