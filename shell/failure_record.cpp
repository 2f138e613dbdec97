#include "shell/failure_record.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "shell/date_text.h"
#include "resources/command_ids.h"
#include "shell/machine_folder.h"
#include "usblink/traffic_log.h"

namespace {

bool g_command_failed = false;
unsigned g_command = 0;

struct CommandName {
  unsigned command;
  const char* name;
};
constexpr CommandName kCommandNames[] = {
    {IDM_UPDATE_CONSOLE, "update-console"}, {IDM_VINCULUM_STICK, "vinculum-stick"},
    {IDM_VINCULUM_CABLE, "vinculum-cable"}, {IDM_SET_MAC_ADDRESS, "set-mac-address"},
    {IDM_UPDATE_REMOTE, "update-remote"},   {IDM_UPDATE_RECEIVER, "update-receiver"},
    {IDM_TEST_REMOTE, "test-remote"},       {IDM_TEST_RECEIVER, "test-receiver"},
    {IDM_UPDATE_VEXPOD, "update-vexpod"},   {IDM_TEST_VEXPOD, "test-vexpod"},
};

// Copy buffer: the log goes over in pieces of this size.
char g_copy_buffer[65536];

bool CopyFileContents(HANDLE from, HANDLE to) {
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(from, g_copy_buffer, sizeof g_copy_buffer, &read, NULL)) return false;
    if (read == 0) return true;
    DWORD written = 0;
    if (!WriteFile(to, g_copy_buffer, read, &written, NULL) || written != read) return false;
  }
}

// "YYYY-MM-DD_hh-mm-ss_" followed by at least one character and ".log".
bool IsRecordName(const char* name) {
  constexpr char kShape[] = "dddd-dd-dd_dd-dd-dd_";
  const size_t length = std::strlen(name);
  const size_t prefix = sizeof kShape - 1;
  if (length < prefix + 1 + 4) return false;
  for (size_t i = 0; i < prefix; ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (kShape[i] == 'd' ? !digit : name[i] != kShape[i]) return false;
  }
  const char* extension = name + length - 4;
  return std::tolower(static_cast<unsigned char>(extension[1])) == 'l' && extension[0] == '.' &&
         std::tolower(static_cast<unsigned char>(extension[2])) == 'o' &&
         std::tolower(static_cast<unsigned char>(extension[3])) == 'g';
}

}  // namespace

void BeginCommandRecord(unsigned command) {
  g_command = command;
  g_command_failed = false;
}

void MarkCommandFailed() {
  g_command_failed = true;
}

bool CommandFailed() {
  return g_command_failed;
}

bool CommandRecordOpen() {
  return g_command != 0;
}

const char* CommandRecordName(unsigned command) {
  for (const CommandName& entry : kCommandNames)
    if (entry.command == command) return entry.name;
  return "start";
}

void FailureRecordName(char* name, size_t size, const SYSTEMTIME& time, const char* command) {
  FormatDateTime(name, size, time, '_', '-');
  const size_t length = std::strlen(name);
  std::snprintf(name + length, size - length, "_%s.log", command);
}

bool SaveFailureRecord(const char* folder, const SYSTEMTIME& time, const char* command) {
  // A command that failed before anything was logged (the USB stick) still
  // leaves its record, empty.
  HANDLE log = CreateFileA(kTrafficLogPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (log == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    return false;
  char name[MAX_PATH];
  FailureRecordName(name, sizeof name, time, command);
  const size_t stem = std::strlen(name) - 4;  // before ".log"
  char path[MAX_PATH];
  HANDLE record = INVALID_HANDLE_VALUE;
  // Two failures within one second: the second record gets "-2" and so on.
  for (int copy = 1; copy <= 9 && record == INVALID_HANDLE_VALUE; ++copy) {
    char copy_name[MAX_PATH];
    std::snprintf(copy_name, sizeof copy_name, "%.*s-%d.log", static_cast<int>(stem), name, copy);
    if (!FolderFilePath(path, sizeof path, folder, copy == 1 ? name : copy_name)) break;
    record = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (record == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  if (record == INVALID_HANDLE_VALUE) {
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    return false;
  }
  const bool copied = log == INVALID_HANDLE_VALUE || CopyFileContents(log, record);
  if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
  CloseHandle(record);
  if (!copied) DeleteFileA(path);
  return copied;
}

void PruneFailureRecords(const char* folder, int keep) {
  char pattern[MAX_PATH];
  if (!FolderFilePath(pattern, sizeof pattern, folder, "*.log")) return;
  // Names begin with the date and time, so the smallest name is the oldest
  // record: remove it while too many remain.
  for (;;) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    int count = 0;
    char oldest[MAX_PATH] = "";
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      if (!IsRecordName(found.cFileName)) continue;
      ++count;
      if (oldest[0] == 0 || std::strcmp(found.cFileName, oldest) < 0)
        std::snprintf(oldest, sizeof oldest, "%s", found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    if (count <= keep) return;
    char path[2 * MAX_PATH];
    FolderFilePath(path, sizeof path, folder, oldest);
    if (!DeleteFileA(path)) return;  // one that will not go would loop for ever
  }
}

void KeepFailureRecord() {
  if (!g_command_failed) return;
  g_command_failed = false;
  char folder[MAX_PATH];
  if (!MachineFolder(folder, sizeof folder)) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (SaveFailureRecord(folder, now, CommandRecordName(g_command)))
    PruneFailureRecords(folder, kFailureRecordsKept);
}
