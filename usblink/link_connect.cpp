// The connection ladder that the menu commands use.
#include "usblink/link_connect.h"

#include "shell/main_window.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "usblink/link_state.h"
#include "usblink/usb_device.h"

namespace {

constexpr uint32_t kFirstIdentityMicros = 5000000;
constexpr uint32_t kServiceIdentityMicros = 2000000;

}  // namespace

bool SearchFor(int vendor, int product, uint32_t micros) {
  // Unsigned subtraction keeps the elapsed time right when the clock wraps: from 0xFFFFFF00 to
  // 0x100 is 512 microseconds.
  const uint32_t start = Micros();
  while (!LinkOpen() && static_cast<uint32_t>(Micros() - start) < micros) UsbOpen(vendor, product);
  return LinkOpen();
}

bool LinkConnect(LPTHREAD_START_ROUTINE thread_procedure) {
  // The thread starts before the search, and a failed search does not stop it here; LinkDisconnect
  // is therefore due after a false return too.
  StartLinkThread(thread_procedure);
  TermPrintf(PickMessage(kMsgConnecting), kProductName);
  DelayMicros(1000000);
  if (SearchFor(0x1D2B, 0x0003, kFirstIdentityMicros)) return true;
  if (g_service_mode && SearchFor(0x1D2B, 0x0001, kServiceIdentityMicros)) return true;
  TermPrintf(PickMessage(kMsgNotFound), kProductName);
  return false;
}

void LinkDisconnect() {
  TermPrintf(PickMessage(kMsgDisconnecting));
  // Comes before UsbClose, so the thread is asked to stop while its pipes are still open.
  StopLinkThread();
  UsbClose();
}
