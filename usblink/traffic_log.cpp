// Both threads write entries; append mode puts each at the end of the file.
// The log lies on the path of every transfer, so it must never slow the
// protocol down: only a sharing conflict (another program holding the file
// for a moment) is tried again, briefly; any other failure would fail again
// the same way and drops the entry at once. Once an entry was dropped, later
// entries get one try each until the log opens again.
#include "usblink/traffic_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/win.h"
#include "usblink/link_clock.h"
#include "usblink/link_state.h"

namespace {

// Three tries at most: with Windows' 15.6 ms sleeps about 30 ms per entry.
constexpr int kSharingTries = 3;
std::atomic<bool> g_log_failing{false};

// Chosen once at start, before any link thread runs; read-only afterwards.
char g_log_path[MAX_PATH] = "TEMP\\log.txt";
char g_log_folder[MAX_PATH] = "TEMP";
char g_log_home[MAX_PATH] = "";  // %LOCALAPPDATA%\Kxsfupdt when in use

// True when the log can be created (or already is) at `path`; a log made
// only for this check is deleted again, so the start leaves what it found.
bool LogCanBeCreated(const char* path) {
  HANDLE log = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (log == INVALID_HANDLE_VALUE) return false;
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  CloseHandle(log);
  if (!existed) DeleteFileA(path);
  return true;
}

// "<folder>\<name>" into `path`; false when it does not fit.
bool JoinPath(char* path, size_t size, const char* folder, const char* name) {
  const int length = snprintf(path, size, "%s\\%s", folder, name);
  return length > 0 && static_cast<size_t>(length) < size;
}

// The log's folder below %LOCALAPPDATA%. False when that folder is unknown
// or the paths do not fit; the log then stays in the working folder.
bool ChooseLocalAppDataFolder() {
  char local[MAX_PATH];
  if (SHGetFolderPathA(NULL, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, NULL, 0, local) != S_OK)
    return false;
  char home[MAX_PATH], folder[MAX_PATH], path[MAX_PATH];
  if (!JoinPath(home, sizeof home, local, kTrafficLogHomeFolder) ||
      !JoinPath(folder, sizeof folder, home, kTrafficLogFolder) ||
      !JoinPath(path, sizeof path, folder, "log.txt"))
    return false;
  CreateDirectoryA(home, NULL);  // an existing folder or a failure is fine
  CreateDirectoryA(folder, NULL);
  strcpy(g_log_home, home);
  strcpy(g_log_folder, folder);
  strcpy(g_log_path, path);
  return true;
}

FILE* OpenTrafficLog() {
  const int tries = g_log_failing ? 1 : kSharingTries;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (attempt > 0) Sleep(1);
    FILE* log = fopen(g_log_path, "a+");
    if (log != NULL) {
      g_log_failing = false;
      return log;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) break;
    // The link thread being stopped gives up at once.
    if (LinkThreadShouldDrop()) break;
  }
  g_log_failing = true;
  return NULL;
}

}  // namespace

void LogText(const char* format, ...) {
  FILE* log = OpenTrafficLog();
  if (log == NULL) return;
  va_list args;
  va_start(args, format);
  vfprintf(log, format, args);
  va_end(args);
  fclose(log);
}

void LogTransfer(const char* direction, const uint8_t* bytes, uint32_t count) {
  FILE* log = OpenTrafficLog();
  if (log == NULL) return;
  // The counter clock: this runs on the receive thread too.
  fprintf(log, "Time:%08x %s Nbytes:%u ", CounterMicros(), direction, count);
  // "%02x " for each byte, written a block at a time: a kilobyte frame is
  // logged on the path of every transfer, byte-wise formatting would cost
  // more than the rest of the frame's handling.
  static const char kHex[] = "0123456789abcdef";
  char text[3 * 256];
  uint32_t done = 0;
  while (done < count) {
    const uint32_t block = count - done < 256 ? count - done : 256;
    for (uint32_t i = 0; i < block; ++i) {
      const uint8_t byte = bytes[done + i];
      text[3 * i] = kHex[byte >> 4];
      text[3 * i + 1] = kHex[byte & 0x0F];
      text[3 * i + 2] = ' ';
    }
    fwrite(text, 1, 3 * block, log);
    done += block;
  }
  fputc('\n', log);
  fclose(log);
}

void ResetTrafficLogState() {
  g_log_failing = false;
}

void OpenTrafficLogFolder() {
  ResetTrafficLogPath();
  CreateDirectoryA(kTrafficLogFolder, NULL);  // an existing folder or a failure is fine
  if (LogCanBeCreated(kTrafficLogPath)) return;
  // A working folder that refuses writes (a shortcut into Program Files).
  RemoveDirectoryA(kTrafficLogFolder);  // only when empty, and only if we could make it
  ChooseLocalAppDataFolder();
}

void CloseTrafficLogFolder() {
  DeleteFileA(g_log_path);
  RemoveDirectoryA(g_log_folder);  // only when empty
  if (g_log_home[0] != '\0') RemoveDirectoryA(g_log_home);
}

const char* TrafficLogPath() {
  return g_log_path;
}

void ResetTrafficLogPath() {
  strcpy(g_log_path, kTrafficLogPath);
  strcpy(g_log_folder, kTrafficLogFolder);
  g_log_home[0] = '\0';
}
