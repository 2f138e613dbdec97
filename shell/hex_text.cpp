/*
 * Converts between hexadecimal characters and values; parsing stores its result only after every
 * digit has passed.
 */
#include "shell/hex_text.h"

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char UpperHexDigit(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return kDigits[value & 0xF];
}

bool ParseHexDigits(const char* text, int count, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    const int digit = HexDigitValue(text[i]);
    if (digit < 0) return false;
    // Earlier digits move up four bits: "1F" gives 1, then 16 + 15 = 31.
    v = v << 4 | static_cast<uint32_t>(digit);
  }
  *value = v;
  return true;
}
