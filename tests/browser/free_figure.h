// Recognises the Free field's text, whose figure depends on the disk the tests run on.
#pragma once
#include <string>

namespace zk::test {

// A Free field as shown: blanks, then a figure of digits and commas, then maybe a unit.
inline bool IsFreeFigure(std::string s) {
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    if (s.size() >= 2 && s[s.size() - 2] == ' ' &&
        std::string("KMGT").find(s.back()) != std::string::npos)
        s.resize(s.size() - 2);
    if (s.empty() || s[0] < '0' || s[0] > '9') return false;
    return s.find_first_not_of("0123456789,") == std::string::npos;
}

}  // namespace zk::test
