// The console's boot-mode update against a boot program that answers every
// request with arbitrary bytes (split as the input says): the procedure
// never reads beyond what arrived or beyond its buffers, never hangs, and
// reports success only through its own end. One PC serves every input; the
// answers go straight into the receive ring (tests/fuzz/fuzz_link.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "console/boot_update.h"
#include "tests/fuzz/fuzz_link.h"
#include "platform/pc.h"
#include "platform/usb_control.h"
#include "shell/window_state.h"
#include "app/program_state.h"
#include "shell/failure_record.h"
#include "shell/key_gate.h"
#include "shell/programming_hold.h"
#include "shell/taskbar_progress.h"
#include "shell/main_clock.h"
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
  kxp::Pc& pc = kxfuzz::SharedPc();
  // A wrong device ends the run through the fatal box, which keeps a
  // failure record; the records of the inputs before are not this one's
  // (and 50 of them would be pruned at every such end).
  std::error_code ignored;
  std::filesystem::remove_all(pc.HostPathOf("C:\\ProgramData\\Kxsfupdt"), ignored);
  const kxfuzz::RingPeerAttachment boot_program(data, size, 0x045B, 0x0025);
  for (size_t i = 0; i < sizeof g_image; ++i) g_image[i] = static_cast<uint8_t>(i * 13);
  pc.Start([] {
    // The state this procedure touches (ResetProgramState clears megabytes
    // of buffers that it never uses, at a cost beyond that of the run).
    ResetWindowState();
    ResetTerminalState();
    BeginCommandRecord(0);
    ResetSearchState();
    ResetClockState();
    ResetKeyGate();
    ResetProgrammingHold();
    ResetTaskbarProgress();
    g_main_window = nullptr;
    g_message_language = 1;
    CreateDirectoryA("TEMP", NULL);
    DeleteFileA("TEMP\\log.txt");  // the last input's
    // No receive thread: the boot program stores its answers itself.
    kxfuzz::PrepareRingLink();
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
  pc.Stop();  // joins the run's threads: the next input starts afresh
  return 0;
}
