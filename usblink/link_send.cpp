#include "usblink/link_send.h"

#include "usblink/link_state.h"
#include "usblink/traffic_log.h"

void LinkSend(const uint8_t* bytes, uint32_t count) {
  if (g_write_pipe == INVALID_HANDLE_VALUE) return;
  LogTransfer("Mesa<-", bytes, count);
  while (count > 0) {
    HANDLE pipe = g_write_pipe;
    if (pipe == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    // A write that reports success but moved nothing would repeat for ever:
    // it counts as failed.
    if (!WriteFile(pipe, bytes, count, &written, NULL) || written == 0 || written > count) {
      CloseLink();  // the receive thread may be blocked in a read
      return;
    }
    bytes += written;
    count -= written;
  }
}
