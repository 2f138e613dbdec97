/*
 * Runs the steps of the boot dialogue through whichever BootPort the caller passes, so they hold
 * no knowledge of the transport. The caller sets the order: start, selections and erase come
 * before the rows. Selections are built in local buffers, but rows share one static record, so two
 * programming runs must not overlap.
 */
#include "bootprog/boot_program.h"

#include "usblink/console_frame.h"
#include "usblink/frame_builder.h"

namespace {

// Sized for the longest row; a larger unit would overrun it, so the unit must be checked before
// programming starts.
uint8_t g_record[kBootRowOverhead + kBootMaxRow];

constexpr char kRowLine[] = "128-byte programming (0x50), direccion: 0x%08x\n";

}  // namespace

void BootSendCommand(const BootPort& port, uint8_t command) {
  port.send(&command, 1);
}

bool BootStart(const BootPort& port, uint32_t wait_micros) {
  BootSendCommand(port, kBootStart);
  return port.read_byte(wait_micros) == kBootStartAnswer;
}

bool BootAccepted(const BootPort& port, uint32_t wait_micros) {
  return port.read_byte(wait_micros) == kBootAck;
}

void BootSelectDevice(const BootPort& port, const uint8_t* code) {
  uint8_t selection[2 + kBootCodeLength + 1];
  FrameWriter writer = StartRecord(selection);
  PutByte(&writer, kBootDeviceSelection);
  PutByte(&writer, kBootCodeLength);
  PutBytes(&writer, code, kBootCodeLength);
  port.send(selection, SealWithChecksum8(&writer));
}

void BootSelectClock(const BootPort& port, uint8_t mode) {
  uint8_t selection[4];
  FrameWriter writer = StartRecord(selection);
  PutByte(&writer, kBootClockSelection);
  PutByte(&writer, 0x01);  // the size: one mode
  PutByte(&writer, mode);
  port.send(selection, SealWithChecksum8(&writer));
}

BootAnswer BootReadAnswer(const BootPort& port, uint8_t error_code, uint32_t wait_micros,
                          uint32_t status_wait_micros) {
  // A timeout arrives as 0xFF and so ends as kBootOther with status 0, just like an unexpected
  // byte.
  BootAnswer answer = {kBootOther, port.read_byte(wait_micros), 0};
  if (answer.byte == kBootAck) {
    answer.kind = kBootAccepted;
  } else if (answer.byte == error_code || answer.byte == kBootGeneralError) {
    answer.kind = answer.byte == error_code ? kBootCommandError : kBootGeneral;
    answer.status = port.read_byte(status_wait_micros);
  }
  return answer;
}

bool BootProgramRows(const BootPort& port, const uint8_t* image, uint32_t size, uint32_t unit,
                     bool (*row_accepted)(uint32_t address)) {
  for (uint32_t address = 0; address < size; address += unit) {
    // The row goes in first, at offset 5, behind the room for the command and four address bytes.
    // A blank row is neither sent nor waited for.
    if (!CopyImageRow(g_record + 5, image, size, address, unit)) continue;
    port.row_line(kRowLine, address);
    FrameWriter writer = StartRecord(g_record);
    PutByte(&writer, kBootProgram);
    PutBigEndian32(&writer, address);
    // Counting the row in makes the checksum cover it and land behind it: a unit of 128 gives 5 +
    // 128 + 1 = 134 bytes.
    writer.length += unit;  // the row, copied in place
    port.send(g_record, SealWithChecksum8(&writer));
    if (!row_accepted(address)) return false;
  }
  port.row_line(kRowLine, kBootEndAddress);
  port.send(kBootEndRecord, sizeof kBootEndRecord);
  return row_accepted(kBootEndAddress);
}
