// Hexadecimal digits in texts: the bytes of the traffic log's entries, the
// MAC texts of the dialog, the counter and the ledger, and the fixed first
// half of every MAC address the program sets. Plain text work with no call
// into the platform, so that kxlog links it too.
#pragma once

#include <cstdint>

// The fixed first half of every MAC address the program sets, as the set
// frame carries it and as the texts show it.
constexpr uint8_t kMacFixedHalf[3] = {0x00, 0x1F, 0x19};
constexpr char kMacFixedHalfText[] = "00-1F-19-";

// The value of a hexadecimal digit of either case; -1 for any other
// character.
int HexDigitValue(char c);
// The upper-case digit of a value from 0 to 15.
char UpperHexDigit(unsigned value);
// The first `count` characters of `text` (at most 8) read as hexadecimal
// digits of either case. False, and nothing read past it, at the first
// character that is no digit.
bool ParseHexDigits(const char* text, int count, uint32_t* value);
