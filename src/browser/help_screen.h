// The help screen of F1 and `?`: keys and what they do, in sections, in a box over the whole
// screen (80 x 24, so that a terminal of 24 rows shows all of it), until any key or click.
#pragma once
#include <string>
#include <vector>

#include "browser/keymap.h"

namespace zk {

struct HelpSection {
    std::string title;
    std::vector<KeyHelpLine> lines;
};

// Shows the sections, filling the first column and then the second, until a key is pressed
// or a button clicked; then the screen comes back cell for cell and the cursor as it was.
// The box is drawn as the message box is: its frame in the box colour, the keys in the label
// colour and their texts in the normal one; the titles are in the heading colour.
void ShowHelpScreen(const std::vector<HelpSection>& sections);
// ShowHelpScreen with the program's own sections: the command loop's keys, the mouse, the
// archive list, the viewer.
void ShowProgramHelp();

}  // namespace zk
