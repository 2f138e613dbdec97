// Reading the station's MAC block "100000-17FFFF" (mac/mac_block.h): plain
// text work, so that the installer's action reads MACBLOCK by the same rule.
#include "mac/mac_block.h"

#include <cstring>

#include "shell/hex_text.h"

namespace {
constexpr int kDigits = 6;

int32_t ParseSix(const char* text) {
  uint32_t value = 0;
  return ParseHexDigits(text, kDigits, &value) ? static_cast<int32_t>(value) : -1;
}
}  // namespace

bool ParseMacBlock(const char* text, size_t length, uint32_t* first, uint32_t* last) {
  const char* begin = text;
  const char* end = text + length;
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) begin += 3;
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
    --end;
  if (end - begin != 2 * kDigits + 1 || begin[kDigits] != '-') return false;
  char digits[kDigits + 1] = "";
  std::memcpy(digits, begin, kDigits);
  const int32_t low = ParseSix(digits);
  std::memcpy(digits, begin + kDigits + 1, kDigits);
  const int32_t high = ParseSix(digits);
  if (low < 0 || high < 0 || low > high) return false;
  *first = static_cast<uint32_t>(low);
  *last = static_cast<uint32_t>(high);
  return true;
}
