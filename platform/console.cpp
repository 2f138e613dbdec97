// The program's console: the processes attached to it and its keyboard.
// The handles GetStdHandle gives are the console's own: they are never
// closed and refer to no file.
#include <mutex>

#include "platform/console_control.h"
#include "platform/winapi.h"

namespace {

std::mutex g_mutex;
unsigned g_process_count = 2;
std::string g_typed;
int g_reads = 0;
bool g_output_redirected = false;

// Distinct values that no kernel object takes.
HANDLE const kConsoleInput = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-10 - 1000));
HANDLE const kConsoleOutput = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-11 - 1000));
HANDLE const kConsoleError = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-12 - 1000));

}  // namespace

namespace kxp {

void ResetConsole() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_process_count = 2;
  g_typed.clear();
  g_reads = 0;
  g_output_redirected = false;
}

void RedirectStandardOutput(bool redirected) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_output_redirected = redirected;
}

void SetConsoleProcessCount(unsigned count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_process_count = count;
}

void TypeAtConsole(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_typed += text;
}

std::string ConsoleTypedLeft() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_typed;
}

int ConsoleReads() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_reads;
}

}  // namespace kxp

HANDLE GetStdHandle(DWORD which) {
  switch (which) {
    case STD_INPUT_HANDLE:
      return kConsoleInput;
    case STD_OUTPUT_HANDLE:
      return kConsoleOutput;
    case STD_ERROR_HANDLE:
      return kConsoleError;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
}

// A handle of the console itself; standard output sent to a file or a
// pipe is none.
BOOL GetConsoleMode(HANDLE handle, LPDWORD mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const bool console =
      handle == kConsoleInput ||
      ((handle == kConsoleOutput || handle == kConsoleError) && !g_output_redirected);
  if (!console) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (mode != nullptr) *mode = handle == kConsoleInput ? 0x7 : 0x3;
  return TRUE;
}

// Windows fills the list only when it is long enough and always returns the
// count; 0 with ERROR_INVALID_PARAMETER for a list of no room.
DWORD GetConsoleProcessList(LPDWORD list, DWORD count) {
  if (list == nullptr || count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_process_count <= count)
    for (DWORD i = 0; i < g_process_count; ++i) list[i] = 1000 + i;
  return g_process_count;
}

// Line input as a console gives it: what was typed, "\r\n" after ENTER, at
// most `count` characters per read.
BOOL ReadConsoleA(HANDLE input, LPVOID buffer, DWORD count, LPDWORD read, LPVOID control) {
  (void)control;
  if (read != nullptr) *read = 0;
  if (input != kConsoleInput) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_reads;
  if (g_typed.empty()) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
  const DWORD n = count < g_typed.size() ? count : static_cast<DWORD>(g_typed.size());
  g_typed.copy(static_cast<char*>(buffer), n);
  g_typed.erase(0, n);
  if (read != nullptr) *read = n;
  return TRUE;
}
