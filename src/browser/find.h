// Finding a line of the list by its name: "/" in the command loop and in the archive list.
#pragma once
#include <string>
#include <string_view>

namespace zk {

struct FindState {
    std::string last;  // the text of the last search, as typed (host bytes)
};
extern FindState ListFind;

// Whether the list's line matches the text typed (host bytes): a text without * or ? is
// looked for as a part of the name, one with them is a pattern for the whole name, case of
// a-z ignored either way. A member inside archive directories matches by its name or by its
// path, a directory line by its name; in the archive list (picker) the file's name is matched.
bool LineMatches(int line, std::string_view typed, bool picker);
// The first matching line after the bar, wrapping to the top (the bar's own line last); 0
// when none matches.
int NextMatchingLine(std::string_view typed, bool picker);

// Asks "Find:" in the message box (Esc or Ctrl-C cancels; Enter alone repeats the last
// search) and brings the bar to the next matching line, or says that none matches.
void FindInList(bool picker);

}  // namespace zk
