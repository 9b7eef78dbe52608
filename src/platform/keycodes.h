// The PC key stream's vocabulary: the characters that keys give, and the extended codes (the
// keyboard's scan codes) that follow a 0 for keys without a character. The key decoder makes
// these; every part that reads keys compares with these names.
#pragma once
#include <cstdint>

namespace zk::platform {

// Characters.
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kCtrlC = 3;   // a way out everywhere: leaves the command loop, answers as Esc
constexpr uint8_t kCtrlZ = 26;  // suspends the program wherever it waits for a key

// Extended codes of the cursor, editing and function keys.
enum : uint8_t {
    kShiftTab = 15,
    kF1 = 59,
    kF2,
    kF3,
    kF4,
    kF5,
    kF6,
    kF7,
    kF8,
    kF9,
    kF10,
    kHome = 71,
    kUp = 72,
    kPgUp = 73,
    kGrayMinus = 74,
    kLeft = 75,
    kPad5 = 76,
    kRight = 77,
    kGrayPlus = 78,
    kEnd = 79,
    kDown = 80,
    kPgDn = 81,
    kIns = 82,
    kDel = 83,
    kShiftF1 = 84,  // to Shift-F10 93
    kCtrlF1 = 94,   // to Ctrl-F10 103
    kAltF1 = 104,   // to Alt-F10 113
    kCtrlLeft = 115,
    kCtrlRight = 116,
    kCtrlEnd = 117,
    kCtrlPgDn = 118,
    kCtrlHome = 119,
    kAlt1 = 120,  // to Alt-9 128
    kAlt0 = 129,
    kAltMinus = 130,
    kAltEquals = 131,
    kCtrlPgUp = 132,
    kF11 = 133,
    kF12 = 134,
    kShiftF11 = 135,
    kShiftF12 = 136,
    kCtrlF11 = 137,
    kCtrlF12 = 138,
    kAltF11 = 139,
    kAltF12 = 140,
    kCtrlUp = 141,
    kCtrlGrayMinus = 142,
    kCtrlPad5 = 143,
    kCtrlGrayPlus = 144,
    kCtrlDown = 145,
    kCtrlIns = 146,
    kCtrlDel = 147,
    kAltHome = 151,
    kAltUp = 152,
    kAltPgUp = 153,
    kAltLeft = 155,
    kAltRight = 157,
    kAltEnd = 159,
    kAltDown = 160,
    kAltPgDn = 161,
    kAltIns = 162,
    kAltDel = 163,
};

// The scan codes of the letter keys a to z: Alt with a letter gives its code.
constexpr uint8_t kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// The extended code of Alt with a letter (either case), 0 for any other character.
constexpr uint8_t AltLetter(char letter) {
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    return letter >= 'a' && letter <= 'z' ? kLetterScan[letter - 'a'] : 0;
}

// The lower-case letter whose Alt form gives code, 0 when it is no Alt-letter code.
constexpr char LetterOfAltCode(uint8_t code) {
    for (int i = 0; i < 26; ++i)
        if (kLetterScan[i] == code) return static_cast<char>('a' + i);
    return 0;
}

}  // namespace zk::platform
