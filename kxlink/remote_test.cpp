// Test Remote (107): polls the Remote for key events, shows each as
// "idTX: <address>  Fn: <name>  St: <state>" and sends the same text back to
// the Remote, until ENTER.
#include <cstdio>
#include <cstring>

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
constexpr uint8_t kTextPacketLength = 3 + kTextLength + 1;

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

uint16_t KeyCode(uint8_t k, uint8_t s) {
  return static_cast<uint16_t>(k + 4 * (s & 0x60));
}

uint8_t KeyState(uint8_t s) {
  return s & 1;
}

void SendKeyText(uint8_t address, const char* name, uint8_t state) {
  uint8_t text[kTextLength];
  std::memset(text, ' ', kTextLength);
  // A name has at most 8 bytes: the text ends by column 60, its NUL at 61.
  char line[kTextLength - kTextColumn];
  std::snprintf(line, sizeof line, "Fn: %s  St: %u", name, state);
  std::memcpy(text + kTextColumn, line, std::strlen(line) + 1);
  uint8_t packet[kTextPacketLength];
  FrameWriter writer = StartBusPacket(packet, static_cast<uint8_t>(kFunctionTestData | address));
  PutByte(&writer, kTestKeys);
  PutBytes(&writer, text, kTextLength);
  SendPeripheralPacket(packet, SealWithChecksum7(&writer));
}

void SendTestPoll(uint8_t address, uint8_t sub_command) {
  uint8_t poll[4];
  FrameWriter writer = StartBusPacket(poll, static_cast<uint8_t>(kFunctionTestPoll | address));
  PutByte(&writer, sub_command);
  SendPeripheralPacket(poll, SealWithChecksum7(&writer));
}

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
