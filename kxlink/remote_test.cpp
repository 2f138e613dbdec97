// Test Remote (107): polls the Remote for key events, shows each as
// "idTX: <address>  Fn: <name>  St: <state>" and sends the same text back to
// the Remote, until ENTER.
#include "kxlink/bridge.h"
#include "kxlink/single_peripheral.h"
#include "kxlink/key_names.h"
#include "kxlink/live_tests.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "usblink/frame_builder.h"
#include "usblink/receive_ring.h"

namespace {
constexpr uint32_t kRemotePollWindowMicros = 20000;
constexpr uint8_t kKeyEventLength = 6;

// Shows the key event in the collector's latest packet if it is a good one
// from the Remote at `address`: the text packet goes out first.
void ShowRemoteKeyEvent(uint8_t address) {
  const uint8_t* p = g_packet_collector.bytes;
  if (p[1] != (kFunctionTestAnswer | address) || p[2] != kTestKeys || p[3] == kNoKey ||
      p[4] == kNoKey || Checksum7(p, 5) != p[5])
    return;
  const uint16_t code = KeyCode(p[3], p[4]);
  const uint8_t state = KeyState(p[4]);
  const char* name = KeyName(code);
  SendKeyText(address, name, state);
  TermPrintf("idTX: %u  Fn: %s  St: %u\n", address, name, state);
}
}  // namespace

void TestRemoteCommand() {
  uint8_t address = 0;
  if (!FindSinglePeripheral(kMsgConnectRemote, kTypeRemote, &address)) {
    TermPrintf(PickMessage(kMsgNoKxLinkConnection), "Remote");
    return;
  }
  TermPrintf(PickMessage(kMsgOperateOn), "Remote");
  TermPrintf(PickMessage(kMsgPushEnterExit));
  // The press that answered the prompt does not end the test.
  while (KeyDown(kKeyEnter)) AwaitInput();
  while (!KeyDown(kKeyEnter)) {
    SendTestPoll(address, kTestKeys);
    BridgeReceive(255, kRemotePollWindowMicros);
    while (FeedNextBusByte()) {
      if (g_packet_collector.length < kKeyEventLength) continue;
      ShowRemoteKeyEvent(address);
      g_packet_collector.length = 0;  // the bytes up to the next packet start are dropped
    }
    PumpMessages();
  }
}
