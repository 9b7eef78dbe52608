// Shared set-up for the browser tests: a blank grid, distinct colours, an empty catalog, and
// helpers that read the grid back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "catalog/catalog.h"
#include "core/state.h"
#include "free_figure.h"
#include "screen/screen.h"

namespace zk::test {

// One colour per role, all different, so a cell's attribute names its role.
constexpr uint8_t kLabel = 0x1E, kList = 0x02, kNormal = 0x03, kBar = 0x4F, kHeading = 0x5A,
                  kFrame = 0x06, kBox = 0x31, kPrompt = 0x2C;

// A 59-character catalog line: tag column, name in columns 2-13, the length ending in
// column 23, filler to column 59.
inline std::string MakeLine(const std::string& name, int64_t length) {
    char buf[80];
    std::snprintf(buf, sizeof buf, " %-12s%10lld   Crunched  %7d  %3d%%  01 Jan 90", name.c_str(),
                  static_cast<long long>(length), 100, 50);
    std::string s(buf);
    s.resize(59, ' ');
    return s;
}

// Reads columns col .. col+len-1 of a row as text.
inline std::string RowText(int row, int col, int len) {
    std::string s;
    for (int c = col; c < col + len; ++c) s += static_cast<char>(CellAt(row, c).ch);
    return s;
}

class BrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Screen.cells.fill(Cell{' ', 0x07});
        // Keep the tagging loop's throttled flushes away from the test's terminal.
        Screen.lastFlushMs = std::numeric_limits<int64_t>::max();
        Config = ConfigState{};
        Config.LabelColor = kLabel;
        Config.ListColor = kList;
        Config.NormalColor = kNormal;
        Config.BarColor = kBar;
        Config.HeadingColor = kHeading;
        Config.FrameColor = kFrame;
        Config.BoxColor = kBox;
        Config.PromptColor = kPrompt;
        Browse = BrowseState{};
        for (auto& line : Catalog.Lines) line.clear();
        Catalog.Lengths.fill(0);
    }

    // n members named F0001.TXT ..., member i of length lengthOf(i).
    template <typename F>
    void LoadCatalog(int n, F lengthOf) {
        for (int i = 1; i <= n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%04d.TXT", i);
            Catalog.Lines[static_cast<size_t>(i)] = MakeLine(name, lengthOf(i));
            Catalog.Lengths[static_cast<size_t>(i)] = static_cast<uint64_t>(lengthOf(i));
        }
        Browse.MemberCount = n;
    }
    void LoadCatalog(int n) {
        LoadCatalog(n, [](int i) { return int64_t{100} * i; });
    }
};

}  // namespace zk::test
