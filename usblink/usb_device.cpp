// Placeholder until device discovery lands: no console is ever found.
#include "usblink/usb_device.h"

HANDLE g_write_pipe = INVALID_HANDLE_VALUE;
HANDLE g_read_pipe = INVALID_HANDLE_VALUE;

void UsbOpen(int, int) {}
void UsbClose() {}
void ResetUsbState() {
  g_write_pipe = INVALID_HANDLE_VALUE;
  g_read_pipe = INVALID_HANDLE_VALUE;
}
