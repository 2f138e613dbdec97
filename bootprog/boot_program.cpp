#include "bootprog/boot_program.h"

#include "usblink/console_frame.h"
#include "usblink/frame_builder.h"
#include "usblink/image_rows.h"

namespace {

// Sized for the longest row; a larger unit would overrun it, so the unit must be checked before
// programming starts.
uint8_t g_record[kBootRowOverhead + kBootMaxRow];

constexpr char kRowLine[] = "128-byte programming (0x50), direccion: 0x%08x\n";

}  // namespace

void BootSendCommand(const BootPort& port, uint8_t command) {
  port.send(&command, 1);
}

bool BootSynchronise(const BootPort& port, uint32_t pause_micros, uint32_t read_wait_micros) {
  for (int attempt = 0; attempt < kBootSyncTries; ++attempt) {
    BootSendCommand(port, kBootSync);
    port.pause(pause_micros);
    if (port.read_byte(read_wait_micros) == kBootSync) return true;
  }
  return false;
}

bool BootStart(const BootPort& port, uint32_t wait_micros) {
  BootSendCommand(port, kBootStart);
  return port.read_byte(wait_micros) == kBootStartAnswer;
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

void BootSelectBitRate(const BootPort& port, const BootBitRate& bit_rate) {
  uint8_t selection[10];
  FrameWriter writer = StartRecord(selection);
  PutByte(&writer, kBootBitRateSelection);
  PutByte(&writer, 0x07);  // the size
  PutByte(&writer, static_cast<uint8_t>(bit_rate.rate_hundreds >> 8));
  PutByte(&writer, static_cast<uint8_t>(bit_rate.rate_hundreds));
  PutByte(&writer, static_cast<uint8_t>(bit_rate.clock_centi_mhz >> 8));
  PutByte(&writer, static_cast<uint8_t>(bit_rate.clock_centi_mhz));
  PutByte(&writer, bit_rate.clock_types);
  PutByte(&writer, bit_rate.ratio_1);
  PutByte(&writer, bit_rate.ratio_2);
  port.send(selection, SealWithChecksum8(&writer));
}

BootAnswerKind BootAnswerKindOf(uint8_t byte, uint8_t error_code) {
  if (byte == kBootAck) return kBootAccepted;
  if (byte == error_code) return kBootCommandError;
  if (byte == kBootGeneralError) return kBootGeneral;
  return kBootOther;
}

BootAnswer BootReadAnswer(const BootPort& port, uint8_t error_code, uint32_t wait_micros,
                          uint32_t status_wait_micros) {
  BootAnswer answer = {kBootOther, port.read_byte(wait_micros), 0};
  answer.kind = BootAnswerKindOf(answer.byte, error_code);
  if (answer.kind == kBootCommandError || answer.kind == kBootGeneral)
    answer.status = port.read_byte(status_wait_micros);
  return answer;
}

bool BootAccepted(const BootPort& port, uint8_t error_code, uint32_t wait_micros) {
  return BootAnswerKindOf(port.read_byte(wait_micros), error_code) == kBootAccepted;
}

bool BootBeginInquiry(const BootPort& port, uint8_t command, uint32_t wait_micros,
                      BootInquiry* inquiry) {
  *inquiry = BootInquiry{&port, wait_micros, command, port.read_byte(wait_micros), 0, 0, 0};
  if (inquiry->code != BootInquiryAnswer(command)) return false;
  inquiry->size = port.read_byte(wait_micros);
  inquiry->sum = static_cast<uint8_t>(inquiry->code + inquiry->size);
  return true;
}

bool BootInquiryOverrun(const BootInquiry& inquiry) {
  return inquiry.count > inquiry.size;
}

uint8_t BootReadCounted(BootInquiry* inquiry) {
  if (BootInquiryOverrun(*inquiry)) return 0xFF;
  const uint8_t byte = inquiry->port->read_byte(inquiry->wait_micros);
  inquiry->sum = static_cast<uint8_t>(inquiry->sum + byte);
  ++inquiry->count;
  return byte;
}

bool BootInquiryCountGood(const BootInquiry& inquiry) {
  return inquiry.count == inquiry.size;
}

uint8_t BootInquiryChecksum(const BootInquiry& inquiry) {
  return static_cast<uint8_t>(0u - inquiry.sum);
}

bool BootInquiryChecksumGood(BootInquiry* inquiry) {
  return inquiry->port->read_byte(inquiry->wait_micros) == BootInquiryChecksum(*inquiry);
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
