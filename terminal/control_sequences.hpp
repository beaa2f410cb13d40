// The control sequences the frame encoder forms, and their lengths: sequences with a count that
// leave out a count of 1, the cursor's address, and the tab stop and cursor-saving sequences;
// and the bytes that start, end and cancel the sequences and strings a terminal or a child
// sends. Values only.
#pragma once

#include <string>
#include <string_view>

namespace kestrova::sequences {

// ESC starts a sequence anywhere; CAN and SUB cancel one, or a string; BEL ends an operating
// system command; ESC and then stringTerminatorFinal is the string terminator (ST).
inline constexpr char bell = '\x07';
inline constexpr char cancel = '\x18';
inline constexpr char substitute = '\x1a';
inline constexpr char escape = '\x1b';
inline constexpr char stringTerminatorFinal = '\\';
// The bytes after ESC that open a control string.
inline constexpr char deviceControlString = 'P';        // DCS
inline constexpr char operatingSystemCommand = ']';     // OSC
inline constexpr char startOfString = 'X';              // SOS
inline constexpr char privacyMessage = '^';             // PM
inline constexpr char applicationProgramCommand = '_';  // APC

// ESC H sets a tab stop in the cursor's column; ESC [ 3 g clears every stop. ESC 7 and ESC 8
// save and restore the cursor (and the pen).
inline constexpr std::string_view setTabStop = "\x1bH";
inline constexpr std::string_view clearTabStops = "\x1b[3g";
inline constexpr std::string_view saveCursor = "\x1b\x37";
inline constexpr std::string_view restoreCursor = "\x1b\x38";
inline constexpr std::string_view resetPen = "\x1b[0m";
inline constexpr std::string_view wholeScreenRegion = "\x1b[r";
inline constexpr std::string_view eraseScreen = "\x1b[2J";
inline constexpr std::string_view eraseToRowEnd = "\x1b[K";
inline constexpr std::string_view reverseLineFeed = "\x1bM";

// The decimal digits of a count of the screen (1-999).
constexpr int decimalDigits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

// ESC [ n F, whose count 1 is the default and is left out.
inline std::string counted(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) s += std::to_string(n);
    return s + final;
}
constexpr int countedLength(int n) { return 3 + (n == 1 ? 0 : decimalDigits(n)); }

// ESC [ row ; column H, each part left out where it is 1.
inline std::string cursorAddress(int row, int column) {
    if (row == 1 && column == 1) return "\x1b[H";
    if (column == 1) return "\x1b[" + std::to_string(row) + "H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace kestrova::sequences
