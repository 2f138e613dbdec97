// Update Console: compose the flash contents, look for the desk under its
// identities, and update it in application mode or through its boot program.
#include "console/boot_update.h"
#include "console/console_app_update.h"
#include "console/language_packs.h"
#include "payloads/payloads.h"
#include "shell/main_window.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "usblink/link_connect.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

// One step of the search ladder: passes of UsbOpen one after the other while
// the link is closed and the step's time lasts. The time is tested before
// every pass, so the first pass comes at once, and a step that begins with
// the link open makes none.
void SearchStep(int vendor, int product, uint32_t limit) {
  const uint32_t start = Micros();
  while (!LinkOpen() && static_cast<uint32_t>(Micros() - start) < limit) UsbOpen(vendor, product);
}

}  // namespace

void UpdateConsoleCommand() {
  StartLinkThread(ReceiveThread);  // it waits for the pipes
  PrepareWorkBuffer();
  TermPrintf("-----User Update-----\n");
  TermPrintf(PickMessage(kMsgConnecting), kProductName);
  SearchStep(0x1D2B, 0x0003, 5000000);
  if (g_service_mode) SearchStep(0x1D2B, 0x0001, 2000000);
  SearchStep(0xFFFF, 0x0003, 2000000);

  if (LinkOpen()) {
    ConsoleAppUpdate(kProductName, g_work_buffer, kWorkBufferSize);
  } else {
    TermPrintf(PickMessage(kMsgNotFound), kProductName);
    TermPrintf(PickMessage(kMsgPutBootJumper));
    WaitKey(kKeyEnter, -1);
    TermPrintf("-----Boot Update-----\n");
    TermPrintf(PickMessage(kMsgConnecting), kProductName);
    SearchStep(0x045B, 0x0025, 5000000);
    if (LinkOpen())
      BootUpdateConsole(kProductName, g_work_buffer, kWorkBufferSize);
    else
      TermPrintf(PickMessage(kMsgNotFound), kProductName);
  }
  StopLinkThread();
  UsbClose();
}
