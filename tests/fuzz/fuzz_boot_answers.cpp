// The console's boot-mode update against a boot program that answers every
// request with arbitrary bytes (split as the input says): the procedure
// never reads beyond what arrived or beyond its buffers, never hangs, and
// reports success only through its own end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "console/boot_update.h"
#include "tests/fuzz/fuzz_peer.h"
#include "platform/pc.h"
#include "platform/usb_control.h"
#include "shell/window_state.h"
#include "app/program_state.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

uint8_t g_image[4096];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxp::Pc pc;
  kxp::UsbAttachment attachment;
  attachment.vendor = 0x045B;
  attachment.product = 0x0025;
  kxp::AttachUsbDevice(attachment, std::make_shared<kxfuzz::FuzzPeer>(data, size));
  for (size_t i = 0; i < sizeof g_image; ++i) g_image[i] = static_cast<uint8_t>(i * 13);
  pc.Start([] {
    ResetProgramState();
    ResetUsbState();
    g_main_window = nullptr;
    g_message_language = 1;
    CreateDirectoryA("TEMP", NULL);
    StartLinkThread(ReceiveThread);
    SearchFor(0x045B, 0x0025, 1000000);
    if (LinkOpen()) BootUpdateConsole("ZANTIKO", g_image, sizeof g_image);
    StopLinkThread();
    ClosePipes();
    return 0;
  });
  // Message boxes (a wrong device) and key prompts are answered at once.
  for (int turn = 0; turn < 8 && !pc.Ended(); ++turn) {
    if (!pc.RunUntil(
            [&] {
              return pc.Ended() || pc.OpenMessageBox().has_value() ||
                     pc.NowWaiting() == kxp::Waiting::kKeys;
            },
            3600, 60))
      std::abort();  // the procedure did not end
    if (pc.OpenMessageBox()) {
      pc.AnswerMessageBox(IDOK);
    } else if (!pc.Ended()) {
      pc.PressKey(VK_RETURN);
    }
  }
  if (!pc.Ended()) std::abort();
  return 0;
}
