// Catalog lines: one fixed-width line per member, in the columns the browser, the extractor
// and the printer rely on (tag 1, name 2-13, length 14-23, method 24-33, stored size 36-42,
// ratio 46-48, date 51-59).
#include <algorithm>
#include <cstdint>
#include <string>

#include "arc/arc.h"
#include "catalog/catalog.h"

namespace zk {

CatalogState Catalog;

namespace {

constexpr size_t kLineWidth = 59;
constexpr size_t kLengthEndColumn = 23;

constexpr size_t kMethodWidth = 10;
constexpr size_t kMethodEndColumn = 32;  // where the "Method" heading ends
constexpr const char* MonthNames[12] = {"-Jan-", "-Feb-", "-Mar-", "-Apr-", "-May-", "-Jun-",
                                        "-Jul-", "-Aug-", "-Sep-", "-Oct-", "-Nov-", "-Dec-"};
// A month part of 0 or 13 to 15 (a zero or damaged date); five characters, so the columns hold.
constexpr const char* kUnknownMonth =
    "-?"
    "?"
    "?-";  // split: no trigraph

void PadLeft(std::string& out, const std::string& number, size_t width) {
    if (number.size() < width) out.append(width - number.size(), ' ');
    out += number;
}

// The method column, 10 characters: the name ends under the end of the "Method" heading and
// is followed by a blank, unless that leaves fewer than two blanks after the length column;
// then it ends one column later. Types no decoder knows (which never reach a line) are blank.
std::string MethodColumn(int type) {
    std::string name;
    if (type == arc::kDirOpen) {
        name = "Subdir";
    } else if (type >= 1 && type <= 255 && arc::MethodKnown(static_cast<uint8_t>(type))) {
        name = arc::MethodName(static_cast<uint8_t>(type));
    } else {
        return std::string(kMethodWidth, ' ');
    }
    name.resize(std::min(name.size(), kMethodWidth - 1));
    const size_t endGap = kLengthEndColumn + kMethodWidth - kMethodEndColumn;  // 1
    const size_t lead = kMethodWidth - endGap - name.size();
    if (lead >= 2) return std::string(lead, ' ') + name + std::string(endGap, ' ');
    return std::string(kMethodWidth - name.size(), ' ') + name;
}

}  // namespace

std::string MemberName(const uint8_t* name13) {
    std::string name;
    // The field holds at most 12 characters and a NUL; a field without its NUL shows 12.
    for (size_t i = 0; i < 12 && name13[i] != 0; ++i) name += static_cast<char>(name13[i]);
    return name;
}

std::string CatalogPath(int line) {
    const size_t i = static_cast<size_t>(line);
    return Catalog.Dirs[i].empty() ? Catalog.Names[i] : Catalog.Dirs[i] + "/" + Catalog.Names[i];
}

std::string BuildCatalogLine(const uint8_t* name13, uint32_t length, int type, uint32_t storedSize,
                             uint16_t date, bool showRatio) {
    std::string line = " ";
    line += MemberName(name13);

    std::string lengthText = std::to_string(length);
    if (line.size() + lengthText.size() < kLengthEndColumn)
        line.append(kLengthEndColumn - line.size() - lengthText.size(), ' ');
    line += lengthText;

    line += MethodColumn(type);
    line += "  ";

    PadLeft(line, std::to_string(storedSize), 7);
    line += "   ";

    // Formed in 64 bits: the stored size times 100 does not fit in 32.
    int64_t ratio = 0;
    if (length != 0 && storedSize != 0)
        ratio = 100 - static_cast<int64_t>(storedSize) * 100 / static_cast<int64_t>(length);
    if (showRatio) {
        PadLeft(line, std::to_string(ratio), 2);
        line += "%  ";
    } else {
        line += "     ";
    }

    const unsigned year = (date >> 9) + 1980u;
    const unsigned month = (date >> 5) & 15u;
    const unsigned day = date & 31u;
    if (day < 10) line += '0';
    line += std::to_string(day);
    line += (month >= 1 && month <= 12) ? MonthNames[month - 1] : kUnknownMonth;
    line += std::to_string(year).substr(2, 2);
    line += "   ";

    if (line.size() > kLineWidth) line.resize(kLineWidth);
    return line;
}

}  // namespace zk
