// Archives inside archives: Enter on a member that is itself an archive of the ARC family
// opens it, Backspace goes back to the archive that held it, and L leaves them all.
#pragma once

namespace zk {

// Opens the member under the bar when its name ends .ARC, .ARK, .PAK or .SPK (any case) and,
// once extracted into a private directory, it begins with an ARC header: it is read as a
// re-log reads an archive, and the archive that holds it is kept as it is (bar, page, tags,
// screen). What would end the program while it is read is shown in the message box instead,
// and the holding archive stays open. Any other member: nothing happens.
void OpenInnerArchive();
// Back to the archive that holds the one shown, as it was; its extracted file is removed.
// Nothing happens in the outermost archive.
void BackToOuterArchive();
// Leaves every inner archive, removing their files (before L shows the archive list).
void LeaveInnerArchives();

}  // namespace zk
