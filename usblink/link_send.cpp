#include "usblink/link_send.h"

#include "usblink/link_state.h"
#include "usblink/traffic_log.h"
#include "usblink/write_watchdog.h"

void LinkSend(const uint8_t* bytes, uint32_t count) {
  if (g_write_pipe == INVALID_HANDLE_VALUE) return;
  LogTransfer("Mesa<-", bytes, count);
  while (count > 0) {
    HANDLE pipe = g_write_pipe;
    if (pipe == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    // A write that the desk does not take within the limit is cancelled by
    // the watchdog and fails.
    const bool watched = BeginWatchedWrite();
    const BOOL ok = WriteFile(pipe, bytes, count, &written, NULL);
    if (watched) EndWatchedWrite();
    // A write that reports success but moved nothing would repeat for ever:
    // it counts as failed.
    if (!ok || written == 0 || written > count) {
      CloseLink();  // the receive thread may be blocked in a read
      return;
    }
    bytes += written;
    count -= written;
  }
}
