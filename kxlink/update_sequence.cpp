#include "kxlink/update_sequence.h"

#include "kxlink/bridge.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"
#include "usblink/frame_builder.h"
#include "usblink/image_rows.h"

namespace {

constexpr uint32_t kBlockSize = 4096;

uint8_t g_ack[kPacketAckLength];
uint8_t g_row[kUpdateMaxRow];
// Sized for the longest row: a target whose row exceeds kUpdateMaxRow would overrun it.
uint8_t g_row_packet[kRowPacketOverhead + kUpdateMaxRow];

// Listens for the answer; true when it is the target's ACK.
bool Acknowledged(uint32_t window_micros) {
  BridgeReceive(kPacketAckLength, window_micros);
  return ExpectPeripheralPacket(g_ack, sizeof g_ack);
}

// A packet of the command and sub-command alone, sealed and sent.
void SendShortPacket(uint8_t command, uint8_t sub_command) {
  uint8_t packet[4];
  FrameWriter writer = StartBusPacket(packet, command);
  PutByte(&writer, sub_command);
  SendPeripheralPacket(packet, SealWithChecksum7(&writer));
}

// Looks at the row's first address only, which is enough while the row length divides 4096. With
// block 1 skipped, 4096 / 4096 and 8064 / 4096 both give 1, and 8192 gives 2.
bool InSkippedBlock(const UpdateTarget& target, uint32_t address) {
  return target.skipped_block != kNoSkippedBlock &&
         address / kBlockSize == static_cast<uint32_t>(target.skipped_block);
}

}  // namespace

UpdateStep RunUpdateSequence(const UpdateTarget& target, const uint8_t* image, uint32_t size) {
  const uint8_t command = static_cast<uint8_t>(kFunctionUpdate | target.address);
  FrameWriter ack = StartBusPacket(g_ack, static_cast<uint8_t>(kFunctionAck | target.address));
  PutByte(&ack, kPacketAckCode);
  SealWithChecksum7(&ack);

  SendShortPacket(command, kPacketUpdateBegin);
  if (!Acknowledged(target.begin_window_micros)) return kUpdateBeginFailed;

  BeginProgramming();
  for (int block = 0; block < target.erase_blocks; ++block) {
    if (block == target.skipped_block) continue;
    uint8_t erase[kPacketEraseLength];
    FrameWriter writer = StartBusPacket(erase, command);
    PutByte(&writer, kPacketUpdateErase);
    PutByte(&writer, static_cast<uint8_t>(block));
    SendPeripheralPacket(erase, SealWithChecksum7(&writer));
    TermPrintf(PickMessage(kMsgErasingBlock), block);
    if (!Acknowledged(target.erase_window_micros)) return kUpdateEraseFailed;
  }

  for (uint32_t row = 0; row < size; row += target.row) {
    if (InSkippedBlock(target, row)) continue;
    if (!CopyImageRow(g_row, image, size, row, target.row)) continue;
    FrameWriter writer = StartBusPacket(g_row_packet, command);
    PutByte(&writer, kPacketUpdateRow);
    PutBigEndian32(&writer, row);
    PutBytes(&writer, g_row, target.row);
    if (!SendPeripheralPacket(g_row_packet, SealWithChecksum7(&writer))) return kUpdateRowTooLong;
    TermPrintf(PickMessage(kMsgProgrammingAddress), row);
    if (!Acknowledged(target.row_window_micros)) return kUpdateRowFailed;
    AddTaskbarProgress(target.row);
  }

  SendShortPacket(command, kPacketUpdateEnd);
  if (!Acknowledged(target.end_window_micros)) return kUpdateEndFailed;
  return kUpdateDone;
}

uint64_t SequenceRowBytes(const UpdateTarget& target, const uint8_t* image, uint32_t size) {
  uint64_t bytes = 0;
  for (uint32_t row = 0; row < size; row += target.row) {
    if (InSkippedBlock(target, row)) continue;
    // A short last row is judged by its real bytes but counts in full: with 300 bytes and rows of
    // 128, the row at 256 has 44 bytes and adds 128.
    const uint32_t available = size - row < target.row ? size - row : target.row;
    if (!IsBlank(image + row, available)) bytes += target.row;
  }
  return bytes;
}
