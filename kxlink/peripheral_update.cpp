// The peripheral's update commands: 80, 0x20 + address, sub-command, its
// fields, Checksum7. Every one is answered by the ACK 80, address, 04,
// Checksum7 once the work is done.
#include "kxlink/peripheral_update.h"

#include "kxlink/bridge.h"
#include "shell/command_session.h"
#include "shell/messages.h"
#include "shell/terminal.h"

namespace {

constexpr uint8_t kSubBegin = 0x00;
constexpr uint8_t kSubErase = 0x01;
constexpr uint8_t kSubProgramRow = 0x02;
constexpr uint8_t kSubEnd = 0x03;
constexpr uint8_t kAckCode = 0x04;
constexpr uint8_t kAnswerCount = 4;  // an ACK packet
constexpr uint32_t kBeginWindowMicros = 20000;
constexpr uint32_t kEraseWindowMicros = 6505000;
constexpr uint32_t kRowWindowMicros = 15000;
constexpr uint32_t kEndWindowMicros = 20000;
constexpr int kBlocks = 16;
constexpr uint32_t kBlockSize = 4096;
constexpr int kSkippedBlock = 1;  // neither erased nor programmed
constexpr uint32_t kRow = 128;
constexpr uint8_t kRowPacketLength = 7 + kRow + 1;

uint8_t g_ack[4];
uint8_t g_row_packet[kRowPacketLength];

}  // namespace

void PutRowPacketHeader(uint8_t* packet, uint8_t command, uint32_t row) {
  packet[0] = kFrameStart;
  packet[1] = command;
  packet[2] = kSubProgramRow;
  for (int i = 0; i < 4; ++i) packet[3 + i] = static_cast<uint8_t>(row >> (24 - 8 * i));
}

namespace {

// Listens for the answer; true when it is the ACK.
bool Acknowledged(uint32_t window) {
  BridgeReceive(kAnswerCount, window);
  return ExpectPeripheralPacket(g_ack, sizeof g_ack);
}

void Fail() {
  FailCommand("\n...ERROR...\n");
}

bool InBlockSkipped(uint32_t address) {
  return address / kBlockSize == kSkippedBlock;
}

}  // namespace

void UpdatePeripheral(uint8_t address, const uint8_t* image, uint32_t size) {
  const uint8_t command = static_cast<uint8_t>(kFunctionUpdate | address);
  g_ack[0] = kFrameStart;
  g_ack[1] = address;
  g_ack[2] = kAckCode;
  g_ack[3] = Checksum7(g_ack, 3);

  uint8_t begin[4] = {kFrameStart, command, kSubBegin, 0};
  SendSealedPeripheralPacket(begin, sizeof begin);
  if (!Acknowledged(kBeginWindowMicros)) {
    return Fail();
  }

  for (int block = 0; block < kBlocks; ++block) {
    if (block == kSkippedBlock) continue;
    uint8_t erase[5] = {kFrameStart, command, kSubErase, static_cast<uint8_t>(block), 0};
    SendSealedPeripheralPacket(erase, sizeof erase);
    TermPrintf(PickMessage(kMsgErasingBlock), block);
    if (!Acknowledged(kEraseWindowMicros)) {
      return Fail();
    }
  }

  for (uint32_t row = 0; row < size; row += kRow) {
    if (InBlockSkipped(row)) continue;
    if (!CopyImageRow(g_row_packet + 7, image, size, row, kRow)) continue;
    PutRowPacketHeader(g_row_packet, command, row);
    SendSealedPeripheralPacket(g_row_packet, kRowPacketLength);
    TermPrintf(PickMessage(kMsgProgrammingAddress), row);
    if (!Acknowledged(kRowWindowMicros)) {
      return Fail();
    }
  }

  uint8_t end[4] = {kFrameStart, command, kSubEnd, 0};
  SendSealedPeripheralPacket(end, sizeof end);
  if (!Acknowledged(kEndWindowMicros)) {
    return Fail();
  }
  TermPrintf("\n...OK...\n\n");
}
