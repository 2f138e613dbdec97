// Plain text work with no call into the platform, so that kxlog links it too.
#include "shell/record_names.h"

#include <cctype>
#include <cstring>

namespace {

// The command part of every record name the program writes.
constexpr const char* kOwnCommands[] = {
    "update-console", "vinculum-stick",  "vinculum-cable", "set-mac-address",
    "update-remote",  "update-receiver", "test-remote",    "test-receiver",
    "update-vexpod",  "test-vexpod",     "start",
};

bool Digits(const char* text, int count) {
  for (int i = 0; i < count; ++i)
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  return true;
}

int Number(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// "YYYY-MM-DD_HH-MM-SS_" with a date and a time that can be.
bool IsStamp(const char* p) {
  if (!Digits(p, 4) || p[4] != '-' || !Digits(p + 5, 2) || p[7] != '-' || !Digits(p + 8, 2) ||
      p[10] != '_' || !Digits(p + 11, 2) || p[13] != '-' || !Digits(p + 14, 2) || p[16] != '-' ||
      !Digits(p + 17, 2) || p[19] != '_')
    return false;
  const int month = Number(p + 5, 2), day = Number(p + 8, 2);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && Number(p + 11, 2) <= 23 &&
         Number(p + 14, 2) <= 59 && Number(p + 17, 2) <= 59;
}

}  // namespace

bool IsOwnRecordName(const char* file_name) {
  constexpr size_t kStampLength = 20;
  const size_t length = std::strlen(file_name);
  if (length < kStampLength + 4 || !IsStamp(file_name)) return false;
  const char* command = file_name + kStampLength;
  const char* end = file_name + length;
  for (const char* own : kOwnCommands) {
    const size_t n = std::strlen(own);
    if (static_cast<size_t>(end - command) < n + 4 || std::strncmp(command, own, n) != 0) continue;
    const char* rest = command + n;
    if (rest[0] == '-' && rest[1] >= '2' && rest[1] <= '9') rest += 2;
    if (std::strcmp(rest, ".log") == 0) return true;
  }
  return false;
}
