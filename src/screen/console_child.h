// The console as the terminal of an outside program: what the program writes is drawn through
// the console where its cursor stands, and the user's keys are turned into the bytes a
// terminal sends.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

// What is left over between two pieces of a program's output.
struct ChildOutputState {
    int state = 0;       // where the escape sequence parser stands (0: plain text)
    std::string params;  // parameter bytes of the control sequence being read
    std::string utf8;    // the first bytes of a UTF-8 character not complete yet
};

// Draws the program's bytes through the console. Text is UTF-8 (a byte that is not valid
// UTF-8 is taken as the code page 437 character it is) and shows as its glyph, or the
// replacement glyph when it has none. Bell, backspace, tab, line feed and carriage return act;
// every other control character and every escape sequence is dropped, except the cursor
// position query (ESC [ 6 n), whose answer is appended to reply.
void ConWriteChild(ChildOutputState& s, std::string_view bytes, std::string& reply);

// The bytes a terminal sends for one item of the PC key stream: ch, or for ch == 0 the
// extended key code. Empty for a key that has no terminal form.
std::string ChildKeyBytes(uint8_t ch, uint8_t code);

}  // namespace zk
