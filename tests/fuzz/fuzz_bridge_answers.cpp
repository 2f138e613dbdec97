// The KX-LINK layer against a desk whose bridge answers every frame with
// arbitrary bytes (split as the input says): the answers' reassembly, the
// bus data, the packet collector and the discovery answers never run past
// their buffers, discovery keeps at most 15 records, and every wait ends.
// One PC serves every input; the answers go straight into the receive ring
// (tests/fuzz/fuzz_link.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "kxlink/bridge.h"
#include "platform/pc.h"
#include "platform/usb_control.h"
#include "shell/window_state.h"
#include "app/program_state.h"
#include "shell/failure_record.h"
#include "shell/main_clock.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "tests/fuzz/fuzz_link.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxp::Pc& pc = kxfuzz::SharedPc();
  const kxfuzz::RingPeerAttachment desk(data, size, 0x1D2B, 0x0003);
  pc.Start([] {
    // The state this procedure touches (ResetProgramState clears megabytes
    // of buffers that it never uses, at a cost beyond that of the run).
    ResetWindowState();
    ResetTerminalState();
    BeginCommandRecord(0);
    ResetSearchState();
    ResetClockState();
    ResetKxLinkState();
    g_main_window = nullptr;
    g_message_language = 1;
    CreateDirectoryA("TEMP", NULL);
    DeleteFileA("TEMP\\log.txt");  // the last input's
    // No receive thread: the desk stores its answers itself.
    kxfuzz::PrepareRingLink();
    SearchFor(0x1D2B, 0x0003, 1000000);
    if (LinkOpen()) {
      BridgeSetBaud(kBusRate);
      DiscoverPeripherals();
      Check(g_peripherals.count <= kMaxPeripherals);
      const uint8_t ack[4] = {0x80, 0x03, 0x00, 0x03};
      ExpectPeripheralPacket(ack, sizeof ack);
      Check(g_packet_collector.length <= kMaxReceivedFrame);
      // Every listen is a write that the desk answers with the next piece:
      // one read of two listens (the second only when the first brought
      // nothing), then three of one.
      for (int i = 0; i < 4; ++i) BusReadByteWait((i == 0 ? 2 : 1) * kReadByteWindowMicros);
      Check(g_bus_data.read_position <= g_bus_data.length);
      BridgeEnd();
    }
    StopLinkThread();
    ClosePipes();
    return 0;
  });
  // A packet that cannot be sent ends the program through a message box.
  for (int turn = 0; turn < 8 && !pc.Ended(); ++turn) {
    if (!pc.RunUntil([&] { return pc.Ended() || pc.OpenMessageBox().has_value(); }, 3600, 60))
      std::abort();  // a wait did not end
    if (pc.OpenMessageBox()) pc.AnswerMessageBox(IDOK);
  }
  if (!pc.Ended()) std::abort();
  pc.Stop();  // joins the run's threads: the next input starts afresh
  return 0;
}
