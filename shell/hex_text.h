// Hexadecimal digits in texts: the bytes of the traffic log's entries and
// the MAC texts of the dialog, the counter and the ledger. Plain text work
// with no call into the platform, so that kxlog links it too.
#pragma once

#include <cstdint>

// The value of a hexadecimal digit of either case; -1 for any other
// character.
int HexDigitValue(char c);
// The upper-case digit of a value from 0 to 15.
char UpperHexDigit(unsigned value);
// The first `count` characters of `text` (at most 8) read as hexadecimal
// digits of either case. False, and nothing read past it, at the first
// character that is no digit.
bool ParseHexDigits(const char* text, int count, uint32_t* value);
