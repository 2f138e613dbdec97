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

void UpdateConsoleCommand() {
  StartLinkThread(ReceiveThread);  // it waits for the pipes
  PrepareWorkBuffer();
  TermPrintf("-----User Update-----\n");
  TermPrintf(PickMessage(kMsgConnecting), kProductName);
  SearchFor(0x1D2B, 0x0003, 5000000);
  if (g_service_mode) SearchFor(0x1D2B, 0x0001, 2000000);
  SearchFor(0xFFFF, 0x0003, 2000000);

  if (LinkOpen()) {
    ConsoleAppUpdate(kProductName, g_work_buffer, kWorkBufferSize);
  } else {
    TermPrintf(PickMessage(kMsgNotFound), kProductName);
    TermPrintf(PickMessage(kMsgPutBootJumper));
    WaitKey(kKeyEnter, -1);
    TermPrintf("-----Boot Update-----\n");
    TermPrintf(PickMessage(kMsgConnecting), kProductName);
    SearchFor(0x045B, 0x0025, 5000000);
    if (LinkOpen())
      BootUpdateConsole(kProductName, g_work_buffer, kWorkBufferSize);
    else
      TermPrintf(PickMessage(kMsgNotFound), kProductName);
  }
  StopLinkThread();
  UsbClose();
}
