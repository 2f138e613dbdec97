// The on-chip boot program of the desk's and the peripherals' processors, as
// one dialogue spoken by two paths: over USB to the desk with its BOOT jumper
// set (console/boot_update.cpp) and byte by byte through the desk's KX-LINK
// bridge to a Remote or Receiver (kxlink/peripheral_boot_update.cpp).
// Commands are single bytes, or a command, a size, data and a Checksum8;
// answers are 06, an error pair (the command's error code or 80, then a
// status byte), or an inquiry response (code, size, data, a checksum that
// makes them add up to zero). Each path supplies its transport as a
// BootPort and prints its own diagnostics; the steps here only speak.
#pragma once

#include <cstdint>

// ---- commands
constexpr uint8_t kBootSync = 0x00;  // bit-rate adjustment (on the bus)
constexpr uint8_t kBootStart = 0x55;
constexpr uint8_t kBootDeviceSelection = 0x10;
constexpr uint8_t kBootClockSelection = 0x11;
constexpr uint8_t kBootDeviceInquiry = 0x20;
constexpr uint8_t kBootClockInquiry = 0x21;
constexpr uint8_t kBootRatioInquiry = 0x22;
constexpr uint8_t kBootFrequencyInquiry = 0x23;
constexpr uint8_t kBootAreaInquiry = 0x25;
constexpr uint8_t kBootUnitInquiry = 0x27;
constexpr uint8_t kBootBitRateSelection = 0x3F;
constexpr uint8_t kBootErase = 0x40;
constexpr uint8_t kBootProgrammingSelection = 0x43;
constexpr uint8_t kBootStatusInquiry = 0x4F;
constexpr uint8_t kBootProgram = 0x50;

// ---- answers
constexpr uint8_t kBootStartAnswer = 0xE6;
// Accepts a command; the PC also sends it to confirm a new bit rate.
constexpr uint8_t kBootAck = 0x06;
constexpr uint8_t kBootGeneralError = 0x80;
// Inquiry response codes.
constexpr uint8_t kBootDeviceAnswer = 0x30;
constexpr uint8_t kBootClockAnswer = 0x31;
constexpr uint8_t kBootRatioAnswer = 0x32;
constexpr uint8_t kBootFrequencyAnswer = 0x33;
constexpr uint8_t kBootAreaAnswer = 0x35;
constexpr uint8_t kBootUnitAnswer = 0x37;
constexpr uint8_t kBootStatusAnswer = 0x5F;
// The response code of an inquiry; 0 for a command that is no inquiry.
constexpr uint8_t BootInquiryAnswer(uint8_t command) {
  switch (command) {
    case kBootDeviceInquiry:
      return kBootDeviceAnswer;
    case kBootClockInquiry:
      return kBootClockAnswer;
    case kBootRatioInquiry:
      return kBootRatioAnswer;
    case kBootFrequencyInquiry:
      return kBootFrequencyAnswer;
    case kBootAreaInquiry:
      return kBootAreaAnswer;
    case kBootUnitInquiry:
      return kBootUnitAnswer;
    case kBootStatusInquiry:
      return kBootStatusAnswer;
    default:
      return 0;
  }
}
// The first byte of a command's error pair.
constexpr uint8_t kBootDeviceSelectionError = 0x90;
constexpr uint8_t kBootClockSelectionError = 0x91;
constexpr uint8_t kBootBitRateError = 0xBF;
constexpr uint8_t kBootEraseError = 0xC0;
constexpr uint8_t kBootProgrammingSelectionError = 0xC3;
constexpr uint8_t kBootProgramError = 0xD0;

// A device code, as the device inquiry lists it and the selection takes it.
constexpr uint32_t kBootCodeLength = 4;
// A programming record: the command, the row's address high byte first, the
// row, Checksum8. The end record programs nothing: address FFFFFFFF.
constexpr uint32_t kBootRowOverhead = 6;
constexpr uint32_t kBootEndAddress = 0xFFFFFFFF;
constexpr uint8_t kBootEndRecord[6] = {kBootProgram, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4};
// The longest row: with its command, address and checksum it fits 4096 bytes.
constexpr uint32_t kBootMaxRow = 4090;

// One path's transport.
struct BootPort {
  // Sends one command, a single byte or a whole record, in one transfer.
  void (*send)(const uint8_t* bytes, uint32_t count);
  // The next byte of the answer within the wait; 0xFF when none came.
  uint8_t (*read_byte)(uint32_t wait_micros);
  // Writes a step line about a row where the path writes its step lines
  // (the traffic log or the screen): the format has one %08x, the address.
  void (*row_line)(const char* format, uint32_t address);
  // Waits the microseconds on the program's clock.
  void (*pause)(uint32_t micros);
};

// Sends a single-byte command.
void BootSendCommand(const BootPort& port, uint8_t command);

// The bit-rate adjustment of a serial link: 00 sent up to kBootSyncTries
// times, each followed by the pause and one read within read_wait_micros,
// until a 00 comes back. False, and the diagnostic its callers print, when
// none did.
constexpr int kBootSyncTries = 40;
constexpr char kBootNoSyncDiagnostic[] = "It has not been received 0x00 after having sent 40 0x00";
bool BootSynchronise(const BootPort& port, uint32_t pause_micros, uint32_t read_wait_micros);

// 55, answered by E6 within the wait.
bool BootStart(const BootPort& port, uint32_t wait_micros);
// The selection records: 10 04 <code> cs, and 11 01 <mode> cs.
void BootSelectDevice(const BootPort& port, const uint8_t* code);
void BootSelectClock(const BootPort& port, uint8_t mode);
// The new bit-rate selection record: 3F 07, the bit rate in 100 bit/s and
// the input clock in 0.01 MHz (both high byte first), the clock type count,
// the two multiplication ratios, Checksum8.
struct BootBitRate {
  uint16_t rate_hundreds;
  uint16_t clock_centi_mhz;
  uint8_t clock_types;
  uint8_t ratio_1;
  uint8_t ratio_2;
};
void BootSelectBitRate(const BootPort& port, const BootBitRate& bit_rate);

// An answer to a selection, erase or programming command.
enum BootAnswerKind { kBootAccepted, kBootCommandError, kBootGeneral, kBootOther };
struct BootAnswer {
  BootAnswerKind kind;
  uint8_t byte;    // the byte read first
  uint8_t status;  // of an error pair
};
// The answer classifier: which answer a first byte begins, 06, the
// command's error pair, the general error pair or anything else.
BootAnswerKind BootAnswerKindOf(uint8_t byte, uint8_t error_code);
// Reads the first byte within the wait and classifies it; the status byte
// of an error pair is read within status_wait_micros.
BootAnswer BootReadAnswer(const BootPort& port, uint8_t error_code, uint32_t wait_micros,
                          uint32_t status_wait_micros);
// True when the answer within the wait is 06; for a path that tells no
// error pair from another refusal and reads no status byte.
bool BootAccepted(const BootPort& port, uint8_t error_code, uint32_t wait_micros);

// The inquiry reader: a response read byte by byte as it is laid out, with
// the running sum of every byte read (code and size included) and the count
// of bytes read after the size. Each byte is read within wait_micros; a
// byte that did not come reads as 0xFF and still counts.
struct BootInquiry {
  const BootPort* port;
  uint32_t wait_micros;
  uint8_t command;
  uint8_t code;  // the response code read
  uint8_t sum;
  uint8_t size;
  uint32_t count;
};
// Reads the response code of the inquiry sent and, when it is the
// inquiry's (BootInquiryAnswer), the size; false for another code.
bool BootBeginInquiry(const BootPort& port, uint8_t command, uint32_t wait_micros,
                      BootInquiry* inquiry);
// True once more bytes were read after the size than the size allows. The
// rest of the response is then left unread: the count already fails, and a
// device fallen silent after its code and size would otherwise have its
// 0xFF counts taken at their word (255 devices of 255 characters, a read
// for every byte).
bool BootInquiryOverrun(const BootInquiry& inquiry);
// The next byte of the response's data; after an overrun nothing is read
// and 0xFF stands in.
uint8_t BootReadCounted(BootInquiry* inquiry);
// True when the data read are as many as the size says.
bool BootInquiryCountGood(const BootInquiry& inquiry);
// The checksum that makes the response add up to zero.
uint8_t BootInquiryChecksum(const BootInquiry& inquiry);
// Reads the checksum byte; true when it is BootInquiryChecksum.
bool BootInquiryChecksumGood(BootInquiry* inquiry);

// Sends every non-blank row of `unit` bytes (the last one completed with
// 0xFF), each after the row line "128-byte programming (0x50), direccion:
// 0x<address>", then the end record after its row line. `row_accepted`
// takes each record's answer (kBootEndAddress for the end record) with the
// path's wait and diagnostics. False at the first record not accepted.
bool BootProgramRows(const BootPort& port, const uint8_t* image, uint32_t size, uint32_t unit,
                     bool (*row_accepted)(uint32_t address));
