// Test Receiver (108): tells the Receiver the RemoteID that the operator
// chooses, then polls it for key events and for the signal level, shows each
// key event with the latest level and sends its text back to the Receiver,
// until ENTER.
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
constexpr uint32_t kReceiverPollWindowMicros = 30000;
constexpr uint8_t kKeyEventLength = 6;
constexpr uint8_t kLevelLength = 5;

// The keys that choose the RemoteID, in the order in which they are tested:
// [1] to [9] give 1 to 9, [A] 10, [B] 11, [C] 12.
constexpr int kRemoteIdKeys[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C'};

// Waits until one of the keys is down; the first found down decides. The
// wait sleeps between its looks at the keys and takes only the paint
// service's look at the queue: no menu, no command, no other key.
uint8_t ChooseRemoteId() {
  for (;;) {
    for (uint8_t i = 0; i < sizeof kRemoteIdKeys / sizeof kRemoteIdKeys[0]; ++i)
      if (KeyDown(kRemoteIdKeys[i])) return static_cast<uint8_t>(i + 1);
    AwaitInput();
  }
}

void SendRemoteId(uint8_t address, uint8_t remote_id) {
  uint8_t packet[5];
  FrameWriter writer = StartBusPacket(packet, static_cast<uint8_t>(kFunctionTestData | address));
  PutByte(&writer, kTestSignal);
  PutByte(&writer, remote_id);
  SendPeripheralPacket(packet, SealWithChecksum7(&writer));
}

// Takes the collector's packet once it is whole, if it comes from the
// Receiver at `address`: a key event is shown with the level last received,
// a level packet with a good checksum becomes that level.
void TakeReceiverPacket(uint8_t address, uint8_t remote_id, uint8_t* level) {
  const uint8_t* p = g_packet_collector.bytes;
  if (g_packet_collector.length < 3 || p[1] != (kFunctionTestAnswer | address)) return;
  if (p[2] == kTestKeys) {
    if (g_packet_collector.length < kKeyEventLength) return;
    if (p[3] != kNoKey && p[4] != kNoKey && Checksum7(p, 5) == p[5]) {
      const uint16_t code = KeyCode(p[3], p[4]);
      const uint8_t state = KeyState(p[4]);
      const char* name = KeyName(code);
      SendKeyText(address, name, state);
      TermPrintf("idRX: %u  idTX: %u  signalLevel: %02x  Fn: %s  St: %u\n", address, remote_id,
                 *level, name, state);
    }
  } else if (p[2] == kTestSignal) {
    if (g_packet_collector.length < kLevelLength) return;
    if (Checksum7(p, 4) == p[4]) *level = p[3];
  }
  g_packet_collector.length = 0;  // the bytes up to the next packet start are dropped
}
}  // namespace

void TestReceiverCommand() {
  uint8_t address = 0;
  if (!FindSinglePeripheral(kMsgConnectReceiver, kTypeReceiver, &address)) {
    TermPrintf(PickMessage(kMsgNoKxLinkConnection), "Receiver");
    return;
  }
  uint8_t level = 0;
  TermPrintf(PickMessage(kMsgSwitchOnRemoteId));
  const uint8_t remote_id = ChooseRemoteId();
  SendRemoteId(address, remote_id);
  TermPrintf(PickMessage(kMsgOperateOn), "Remote");
  TermPrintf(PickMessage(kMsgPushEnterExit));
  while (KeyDown(kKeyEnter)) AwaitInput();
  while (!KeyDown(kKeyEnter)) {
    SendTestPoll(address, kTestKeys);
    SendTestPoll(address, kTestSignal);
    BridgeReceive(255, kReceiverPollWindowMicros);
    while (FeedNextBusByte()) TakeReceiverPacket(address, remote_id, &level);
    PumpMessages();
  }
}
