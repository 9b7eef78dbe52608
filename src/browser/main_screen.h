// The main screen: frame, status panel, message box, whole-screen save and restore.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen.h"

namespace zk {

struct MainScreenState {
    ScreenBuffer SavedScreen{};
};
extern MainScreenState MainScreen;

void DrawMainScreen();
void FillStatusPanel();
// The number in the text (leading blanks allowed; 0 when it is not a number) written with
// thousands separators.
std::string AddCommas(std::string_view numberText);
// A byte count for a field of width columns: the bytes with separators when they fit and
// have fewer than ten digits, else a whole number of K, M, G, ... (units of 1024) that fits.
std::string ByteCountText(int64_t bytes, int width);
// The Free field's text for a byte count (-1: unknown): the bytes with separators when they
// fit the field's 12 columns, else a whole number of K, M, G or T (units of 1024) that fits.
std::string FreeSpaceText(int64_t bytes);
// The Archive field's text for a name (host bytes): its code page 437 form, or, when that is
// longer than the 18 columns from 61 to 78, a clip mark and the name's last 17 characters.
std::string ArchiveFieldText(std::string_view archiveName);
// The number in decimal, right-aligned in width columns (longer numbers are not cut).
std::string RightAligned(int64_t value, int width);
void SaveScreen();
void RestoreScreen();
void DrawMessageBox(std::string_view text);
void ShowLocation();
// Rewrites the Destination field with shown (host bytes) and the Free field with the free
// space where hostPath lies.
void ShowDestination(std::string_view shown, std::string_view hostPath);

}  // namespace zk
