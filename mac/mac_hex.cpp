// The hexadecimal digits of MAC texts.
#include "mac/mac_address.h"

char NextHexDigit(char digit) {
  if (digit >= '0' && digit <= '8') return static_cast<char>(digit + 1);
  if (digit == '9') return 'A';
  if (digit >= 'A' && digit <= 'E') return static_cast<char>(digit + 1);
  // "F" carries into the digit before it. Nothing else reaches here: a text
  // is advanced only after the desk reported it, in upper-case digits.
  return '0';
}

uint8_t HexPairToByte(char high, char low) {
  auto value = [](char digit) {
    return digit >= 'A' ? static_cast<uint8_t>(digit - 0x37) : static_cast<uint8_t>(digit - 0x30);
  };
  return static_cast<uint8_t>(value(high) * 16 + value(low));
}
