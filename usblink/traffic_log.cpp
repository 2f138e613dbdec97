// Both threads write entries; append mode puts each at the end of the file.
// A log that will not open is tried again for a while (another program may
// hold it for a moment), then the entry is dropped: no thread may stall on
// the log for ever.
#include "usblink/traffic_log.h"

#include <cstdarg>
#include <cstdio>

#include "shell/prompts.h"
#include "usblink/link_connect.h"
#include "platform/win.h"

namespace {

constexpr int kOpenTries = 50;

FILE* OpenTrafficLog() {
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    FILE* log = fopen("TEMP\\log.txt", "a+");
    if (log != NULL) return log;
    // The link thread being stopped gives up at once.
    if (LinkThreadShouldDrop()) return NULL;
    Sleep(1);
  }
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
  fprintf(log, "Time:%08x %s Nbytes:%u ", Micros(), direction, count);
  for (uint32_t i = 0; i < count; ++i) fprintf(log, "%02x ", bytes[i]);
  fprintf(log, "\n");
  fclose(log);
}
