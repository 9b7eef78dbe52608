// Moving the selection bar and tagging lines.
#pragma once
#include <cstdint>

namespace zk {

// Removes the bar, runs the movement for the code (71 Home, 72 Up, 73 PgUp, 79 End,
// 80 Down, 81 PgDn; 74 to 78 move nothing), draws the bar and shows the location.
void MoveBar(uint8_t code);
// The movement alone, for a code from 71 to 81: the bar itself is neither removed nor drawn.
void RunMovement(uint8_t code);
void BarHome();
void BarUp();
void BarPageUp();
void BarEnd();
void BarDown();
void BarPageDown();
// Brings the bar to the line: a line on the page gets the bar where it is; otherwise the page
// is rewritten with the line on its top row, or, when fewer than a page of lines follow it,
// as End writes the last page. The bar itself is neither removed nor drawn.
void BarToLine(int line);

// Bar movements per notch of the mouse wheel.
constexpr int kWheelLines = 3;
// A click on the list at (row, col): the Down (positive) or Up (negative) movements that
// bring the bar to the line clicked, line by line as the keys move it, so that the page and
// the location follow the usual rules. False off the list's lines.
bool ClickSteps(int row, int col, int& steps);

void TagLine();
void UntagLine();
void ToggleTag();
void TagAll();
void UntagAll();

}  // namespace zk
