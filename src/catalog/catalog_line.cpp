// Catalog lines: one fixed-width line per member, in the columns the browser, the extractor
// and the printer rely on (tag 1, name 2-13, length 14-23, method 24-33, stored size 36-42,
// ratio 46-48, date 51-59).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

namespace {

// The field holds at most 12 characters and a NUL; a field without its NUL shows 12.
size_t MemberNameLength(const uint8_t* name13) {
    size_t n = 0;
    while (n < 12 && name13[n] != 0) ++n;
    return n;
}

}  // namespace

std::string CatalogPath(int line) {
    const size_t i = static_cast<size_t>(line);
    return Catalog.Dirs[i].empty() ? Catalog.Names[i] : Catalog.Dirs[i] + "/" + Catalog.Names[i];
}

std::string CatalogHostPath(int line) {
    const size_t i = static_cast<size_t>(line);
    if (!Catalog.Dirs[i].empty() || Catalog.IsDir[i]) return CatalogPath(line);
    return arc::TopLevelFileName(Catalog.Names[i]);
}

namespace {

// The decimal digits of n at p; returns the end.
char* PutNumber(char* p, uint64_t n) {
    char digits[20];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (k > 0) *p++ = digits[--k];
    return p;
}

char* PutSpaces(char* p, size_t n) {
    std::memset(p, ' ', n);
    return p + n;
}

// The number right-aligned in width columns (a longer one is not cut).
char* PutPadded(char* p, int64_t n, size_t width) {
    char digits[24];
    char* end = n < 0 ? PutNumber(digits + 1, static_cast<uint64_t>(-n))
                      : PutNumber(digits, static_cast<uint64_t>(n));
    if (n < 0) digits[0] = '-';
    const size_t len = static_cast<size_t>(end - digits);
    if (len < width) p = PutSpaces(p, width - len);
    std::memcpy(p, digits, len);
    return p + len;
}

// The method column of each type, worked out once per type (a column is never empty).
const std::string& CachedMethodColumn(int type) {
    static std::array<std::string, 257> columns;  // the last for types outside 0 to 255
    std::string& c = columns[type >= 0 && type <= 255 ? static_cast<size_t>(type) : 256];
    if (c.empty()) c = MethodColumn(type);
    return c;
}

}  // namespace

// Built in a buffer (one line per member of a catalog of up to 900): the columns as they
// follow one another, cut at the line width.
std::string BuildCatalogLine(const uint8_t* name13, uint32_t length, int type, uint32_t storedSize,
                             uint16_t date, bool showRatio) {
    char buf[128];
    char* p = buf;
    *p++ = ' ';
    const size_t nameLen = MemberNameLength(name13);
    std::memcpy(p, name13, nameLen);
    p += nameLen;

    char lengthText[20];
    const size_t lengthLen = static_cast<size_t>(PutNumber(lengthText, length) - lengthText);
    const size_t used = static_cast<size_t>(p - buf);
    if (used + lengthLen < kLengthEndColumn) p = PutSpaces(p, kLengthEndColumn - used - lengthLen);
    std::memcpy(p, lengthText, lengthLen);
    p += lengthLen;

    const std::string& method = CachedMethodColumn(type);
    std::memcpy(p, method.data(), method.size());
    p += method.size();
    p = PutSpaces(p, 2);

    p = PutPadded(p, storedSize, 7);
    p = PutSpaces(p, 3);

    // Formed in 64 bits: the stored size times 100 does not fit in 32.
    int64_t ratio = 0;
    if (length != 0 && storedSize != 0)
        ratio = 100 - static_cast<int64_t>(storedSize) * 100 / static_cast<int64_t>(length);
    if (showRatio) {
        p = PutPadded(p, ratio, 2);
        std::memcpy(p, "%  ", 3);
        p += 3;
    } else {
        p = PutSpaces(p, 5);
    }

    const unsigned year = (date >> 9) + 1980u;
    const unsigned month = (date >> 5) & 15u;
    const unsigned day = date & 31u;
    if (day < 10) *p++ = '0';
    p = PutNumber(p, day);
    const char* monthText = (month >= 1 && month <= 12) ? MonthNames[month - 1] : kUnknownMonth;
    std::memcpy(p, monthText, 5);
    p += 5;
    *p++ = static_cast<char>('0' + year / 10 % 10);  // the year's third and fourth digits
    *p++ = static_cast<char>('0' + year % 10);
    p = PutSpaces(p, 3);

    return std::string(buf, std::min(static_cast<size_t>(p - buf), kLineWidth));
}

}  // namespace zk
