// The live tests' shared helpers: the key event's code and state, the text
// packet sent back for a key event, and the test polls.
#include "kxlink/live_tests.h"

#include <cstdio>
#include <cstring>

#include "kxlink/bridge.h"
#include "usblink/frame_builder.h"

namespace {
constexpr uint8_t kTextPacketLength = 3 + kTextLength + 1;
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
