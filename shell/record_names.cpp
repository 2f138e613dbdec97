#include "shell/record_names.h"

#include <cstring>

#include "app/command_names.h"

namespace {

struct CommandName {
  unsigned command;
  const char* name;  // nullptr: the command keeps no record
};
// The record names of the File menu's rows (texts only: kxlog links this
// file and none of the command procedures).
#define KX_RECORD_NAME_ROW(id, menu, record, ...) {id, record},
constexpr CommandName kCommandNames[] = {KX_FILE_MENU_COMMANDS(KX_RECORD_NAME_ROW)};
#undef KX_RECORD_NAME_ROW
// A failure outside any command (at start-up, a fatal error).
constexpr char kOutsideCommand[] = "start";

// Two decimal digits at `text` within [low, high].
bool TwoDigitsWithin(const char* text, int low, int high) {
  if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
  const int value = (text[0] - '0') * 10 + (text[1] - '0');
  return value >= low && value <= high;
}

// "YYYY-MM-DD_hh-mm-ss_": 20 characters, each field in its range.
constexpr size_t kStampLength = 20;
bool IsStamp(const char* name) {
  for (size_t i = 0; i < kStampLength; ++i)
    if (name[i] == 0) return false;
  constexpr size_t kSeparatorAt[] = {4, 7, 10, 13, 16, 19};
  const char kExpected[] = {'-', '-', '_', '-', '-', '_'};
  for (size_t i = 0; i < sizeof kSeparatorAt / sizeof kSeparatorAt[0]; ++i)
    if (name[kSeparatorAt[i]] != kExpected[i]) return false;
  for (int i = 0; i < 4; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return TwoDigitsWithin(name + 5, 1, 12) && TwoDigitsWithin(name + 8, 1, 31) &&
         TwoDigitsWithin(name + 11, 0, 23) && TwoDigitsWithin(name + 14, 0, 59) &&
         TwoDigitsWithin(name + 17, 0, 59);
}

// `rest` is "<command>.log" or "<command>-N.log" (N from 2 to 9).
bool IsCommandPart(const char* rest, const char* command) {
  const size_t length = std::strlen(command);
  if (std::strncmp(rest, command, length) != 0) return false;
  const char* tail = rest + length;
  if (tail[0] == '-' && tail[1] >= '2' && tail[1] <= '9') tail += 2;
  return std::strcmp(tail, ".log") == 0;
}

}  // namespace

const char* CommandRecordName(unsigned command) {
  for (const CommandName& entry : kCommandNames)
    if (entry.command == command && entry.name != nullptr) return entry.name;
  return kOutsideCommand;
}

const char* OwnRecordCommand(const char* file_name) {
  if (file_name == nullptr || !IsStamp(file_name)) return nullptr;
  const char* rest = file_name + kStampLength;
  if (IsCommandPart(rest, kOutsideCommand)) return kOutsideCommand;
  for (const CommandName& entry : kCommandNames)
    if (entry.name != nullptr && IsCommandPart(rest, entry.name)) return entry.name;
  return nullptr;
}

bool IsOwnRecordName(const char* file_name) {
  return OwnRecordCommand(file_name) != nullptr;
}
