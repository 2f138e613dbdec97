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

#include "platform/win.h"
#include "usblink/link_clock.h"
#include "usblink/link_state.h"

namespace {

// Three tries at most: with Windows' 15.6 ms sleeps about 30 ms per entry.
constexpr int kSharingTries = 3;
std::atomic<bool> g_log_failing{false};

FILE* OpenTrafficLog() {
  const int tries = g_log_failing ? 1 : kSharingTries;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (attempt > 0) Sleep(1);
    FILE* log = fopen(kTrafficLogPath, "a+");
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
  for (uint32_t i = 0; i < count; ++i) fprintf(log, "%02x ", bytes[i]);
  fprintf(log, "\n");
  fclose(log);
}

void ResetTrafficLogState() {
  g_log_failing = false;
}
