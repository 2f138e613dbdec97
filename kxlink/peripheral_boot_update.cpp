// The boot program's dialogue on the bus. Every command goes out in one
// 0x05 frame; every answer byte is fetched with a listen of its own, so a
// byte that does not come reads as 0xFF. Answers are 06, an error pair (the
// command's error code or 80, then a status byte), or an inquiry response
// (code, size, data, a checksum that makes them add up to zero).
#include "kxlink/peripheral_boot_update.h"

#include <cstdio>
#include <cstring>

#include "bootprog/boot_program.h"
#include "kxlink/bridge.h"
#include "shell/command_session.h"
#include "shell/main_clock.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/taskbar_progress.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "usblink/image_rows.h"

namespace {

// 250 000 bit/s from an input clock of 16.00 MHz, one clock type, ratios
// 2 and 0.
constexpr BootBitRate kBitRate = {2500, 1600, 1, 2, 0};

constexpr uint32_t kSyncRate = 19200;
constexpr uint32_t kSyncPauseMicros = 10000;
constexpr uint32_t kBitRateSwitchMicros = 100000;
constexpr uint32_t kConfirmPauseMicros = 52;
constexpr uint32_t kLongWaitMicros = 20000000;  // erase, writer loading, each row
constexpr uint32_t kRow = 128;
constexpr uint32_t kCodeLength = kBootCodeLength;

char g_diagnostic[96];

// The failure exit: the diagnostic between two line breaks.
void Fail(const char* diagnostic) {
  FailCommand("\n%s\n", diagnostic);
}

const char* Format(const char* format, uint8_t value) {
  std::snprintf(g_diagnostic, sizeof g_diagnostic, format, value);
  return g_diagnostic;
}

// A single byte, or a whole command in one bridge frame.
void SendBootCommand(const uint8_t* bytes, uint32_t count) {
  if (count == 1) {
    QueueBootByte(bytes[0], kBootByteSingle);
    return;
  }
  for (uint32_t i = 0; i < count; ++i)
    QueueBootByte(bytes[i], i == 0           ? kBootByteFirst
                            : i + 1 == count ? kBootByteLast
                                             : kBootByteMiddle);
}

void PrintRowLine(const char* format, uint32_t address) {
  TermPrintf(format, address);
}

const BootPort kBusPort = {SendBootCommand, BusReadByteWait, PrintRowLine, DelayMicros};

void SendByte(uint8_t value) {
  BootSendCommand(kBusPort, value);
}

// Reads the answer within `wait` (kReadByteWindowMicros: one listen) and
// tells 06, the command's error pair, the general error pair and anything
// else apart; the status of an error pair gets one listen.
BootAnswer ReadAnswer(uint8_t error_code, uint32_t wait) {
  return BootReadAnswer(kBusPort, error_code, wait, kReadByteWindowMicros);
}

// True for 06; otherwise prints the error pair's diagnostic or `other`
// (with the byte read where it has a %02x).
bool Accepted(const BootAnswer& answer, const char* other) {
  if (answer.kind == kBootAccepted) return true;
  if (answer.kind == kBootOther) {
    Fail(Format(other, answer.byte));
    return false;
  }
  char text[48];
  std::snprintf(text, sizeof text, "Response Error: 0x%02x 0x%02x", answer.byte, answer.status);
  Fail(text);
  return false;
}

// Sends the inquiry and reads its response code and size, one listen a
// byte; false (with the diagnostic printed) when the code is not the
// expected one.
bool BeginInquiry(BootInquiry* inquiry, uint8_t command, const char* wrong_code) {
  SendByte(command);
  if (BootBeginInquiry(kBusPort, command, kReadByteWindowMicros, inquiry)) return true;
  Fail(Format(wrong_code, inquiry->code));
  return false;
}

void CountDiagnostic(const BootInquiry& inquiry) {
  char text[96];
  std::snprintf(text, sizeof text,
                "Response to the command 0x%02x number of data received different of SIZE",
                inquiry.command);
  Fail(text);
}

bool CountMatches(const BootInquiry& inquiry) {
  if (BootInquiryCountGood(inquiry)) return true;
  CountDiagnostic(inquiry);
  return false;
}

// Reads the checksum byte; it must make the response add up to zero.
bool ChecksumMatches(BootInquiry* inquiry, bool show) {
  if (show) TermPrintf("checksum calculado: 0x%02x\n", BootInquiryChecksum(*inquiry));
  if (BootInquiryChecksumGood(inquiry)) return true;
  char text[80];
  std::snprintf(text, sizeof text, "Mistake of checksum in the response to the command 0x%02x",
                inquiry->command);
  Fail(text);
  return false;
}

bool EndInquiry(BootInquiry* inquiry, bool show_checksum = false) {
  return CountMatches(*inquiry) && ChecksumMatches(inquiry, show_checksum);
}

bool Synchronise() {
  if (BootSynchronise(kBusPort, kSyncPauseMicros, kReadByteWindowMicros)) return true;
  Fail(kBootNoSyncDiagnostic);
  return false;
}

// What the inquiries report that later steps use: the first device's code
// and the first clock mode listed (0x00 when none is).
struct Reported {
  uint8_t code[kCodeLength];
  uint8_t devices;
  uint8_t mode;
};

// One inquiry step: its heading, the inquiry, the fields of its response as
// `fields` reads and prints them (false after a diagnostic), then the count
// and the checksum.
struct InquiryStep {
  const char* heading;
  uint8_t command;
  const char* wrong_code;  // a %02x shows the code read
  bool (*fields)(BootInquiry* inquiry, Reported* reported);
  bool show_checksum;
};

bool RunInquiry(const InquiryStep& step, Reported* reported) {
  TermPrintf(step.heading);  // a format: through "%s" its line breaks would print as characters
  BootInquiry inquiry;
  return BeginInquiry(&inquiry, step.command, step.wrong_code) && step.fields(&inquiry, reported) &&
         EndInquiry(&inquiry, step.show_checksum);
}

// 0x20: every device record, its code and its product name.
bool DeviceFields(BootInquiry* inquiry, Reported* reported) {
  TermPrintf("size: 0x%02x\n", inquiry->size);
  reported->devices = BootReadCounted(inquiry);
  TermPrintf("numDevices: 0x%02x\n", reported->devices);
  std::memset(reported->code, 0, kCodeLength);
  for (uint32_t device = 0; device < reported->devices && !BootInquiryOverrun(*inquiry); ++device) {
    TermPrintf("Device num: %u\n", device);
    const uint8_t characters = BootReadCounted(inquiry);
    TermPrintf("numChar device %u: 0x%02x\n", device, characters);
    // A record shorter than its code is malformed: its name would have a
    // negative length.
    if (characters < kCodeLength) {
      CountDiagnostic(*inquiry);
      return false;
    }
    uint8_t this_code[kCodeLength];
    for (uint32_t i = 0; i < kCodeLength; ++i) this_code[i] = BootReadCounted(inquiry);
    if (BootInquiryOverrun(*inquiry)) break;
    if (device == 0) std::memcpy(reported->code, this_code, kCodeLength);
    TermPrintf("deviceCode %c%c%c%c\n", this_code[0], this_code[1], this_code[2], this_code[3]);
    TermPrintf("productName ");
    for (uint32_t i = kCodeLength; i < characters && !BootInquiryOverrun(*inquiry); ++i)
      TermPrintf("%c", BootReadCounted(inquiry));
    TermPrintf("\n");
  }
  return true;
}

// 0x21: the clock modes; the first one is selected later.
bool ClockFields(BootInquiry* inquiry, Reported* reported) {
  const uint8_t modes = BootReadCounted(inquiry);
  TermPrintf("NumClockCodes 0x%02x\n", modes);
  reported->mode = 0x00;
  for (uint32_t i = 0; i < modes && !BootInquiryOverrun(*inquiry); ++i) {
    const uint8_t value = BootReadCounted(inquiry);
    if (i == 0) reported->mode = value;
    TermPrintf("Clock Mode 0x%02x: valor->0x%02x\n", i, value);
  }
  return true;
}

// The fields of the inquiries below are printed only.
bool RatioFields(BootInquiry* inquiry, Reported*) {
  const uint8_t types = BootReadCounted(inquiry);
  TermPrintf("numClockTypes: 0x%02x\n", types);
  for (uint32_t type = 0; type < types && !BootInquiryOverrun(*inquiry); ++type) {
    const uint8_t ratios = BootReadCounted(inquiry);
    TermPrintf("numMultRatios: 0x%02x del clockType %u\n", ratios, type);
    for (uint32_t ratio = 0; ratio < ratios && !BootInquiryOverrun(*inquiry); ++ratio)
      TermPrintf("clockType %u multRatio %u -> valor 0x%02x\n", type, ratio,
                 BootReadCounted(inquiry));
  }
  return true;
}

// A list of entries of two fields each (the operating frequencies: minimum
// and maximum, 2 bytes each; the user MAT's areas: first and last address,
// 4 bytes each), every line printed as its bytes are read. Each field's
// format shows its bytes in order.
struct EntryList {
  const char* count_line;
  const char* entry_line;
  uint32_t field_bytes;
  const char* fields[2];
};

constexpr EntryList kFrequencies = {"numOperationFrecuencies: 0x%02x\n",
                                    "operationFrecuency %u\n",
                                    2,
                                    {"min 0x%02x%02x/100 Mhz ", "max 0x%02x%02x/100 Mhz \n"}};
constexpr EntryList kAreas = {
    "numAreas: 0x%02x\n",
    "area 0x%02x\n",
    4,
    {"startAreaAddress 0x%02x%02x%02x%02x\n", "lastAreaAddress 0x%02x%02x%02x%02x\n"}};

void ReadEntries(BootInquiry* inquiry, const EntryList& list) {
  const uint8_t entries = BootReadCounted(inquiry);
  TermPrintf(list.count_line, entries);
  for (uint32_t entry = 0; entry < entries && !BootInquiryOverrun(*inquiry); ++entry) {
    TermPrintf(list.entry_line, entry);
    for (const char* field : list.fields) {
      uint8_t b[4] = {};
      for (uint32_t i = 0; i < list.field_bytes; ++i) b[i] = BootReadCounted(inquiry);
      TermPrintf(field, b[0], b[1], b[2], b[3]);
    }
  }
}

bool FrequencyFields(BootInquiry* inquiry, Reported*) {
  ReadEntries(inquiry, kFrequencies);
  return true;
}

bool AreaFields(BootInquiry* inquiry, Reported*) {
  ReadEntries(inquiry, kAreas);
  return true;
}

// The unit is printed only: rows are 128 bytes whatever it says.
bool UnitFields(BootInquiry* inquiry, Reported*) {
  const uint8_t high = BootReadCounted(inquiry);
  const uint8_t low = BootReadCounted(inquiry);
  TermPrintf("programUnit 0x%02x%02x\n", high, low);
  return true;
}

// The status and error bytes are printed, not judged.
bool StatusFields(BootInquiry* inquiry, Reported*) {
  const uint8_t status = BootReadCounted(inquiry);
  const uint8_t error = BootReadCounted(inquiry);
  TermPrintf("status: 0x%02x, error: 0x%02x\n", status, error);
  return true;
}

constexpr InquiryStep kDeviceInquiry = {
    "Inquiry and Selection States...\nInquiry device State (0x20)\n", kBootDeviceInquiry,
    "Response to the command 0x20 different of 0x30", DeviceFields, true};
constexpr InquiryStep kClockInquiry = {"Inquiry Clock Mode (0x21)\n", kBootClockInquiry,
                                       "Response to the command 0x21 different of 0x31: 0x%02x",
                                       ClockFields, false};
constexpr InquiryStep kRatioInquiry = {"Multiplication Ratio Inquiry (0x22)\n", kBootRatioInquiry,
                                       "Response to the command 0x22 different of 0x32",
                                       RatioFields, false};
constexpr InquiryStep kFrequencyInquiry = {
    "Operating Clock Frequency Inquiry (0x23)\n", kBootFrequencyInquiry,
    "Response to the command 0x23 different of 0x33", FrequencyFields, false};
constexpr InquiryStep kAreaInquiry = {"User MAT Information Inquiry (0x25)\n", kBootAreaInquiry,
                                      "Response to the command 0x25 different of 0x35", AreaFields,
                                      false};
constexpr InquiryStep kUnitInquiry = {"Programming Unit Inquiry (0x27)\n", kBootUnitInquiry,
                                      "Response to the command 0x27 different of 0x37", UnitFields,
                                      false};
constexpr InquiryStep kStatusInquiry = {"Boot Program State Inquiry (0x4f)\n", kBootStatusInquiry,
                                        "Response to the command 0x4f different of 0x5f",
                                        StatusFields, false};

// 0x20, which must list a device.
bool DeviceInquiry(Reported* reported) {
  if (!RunInquiry(kDeviceInquiry, reported)) return false;
  if (reported->devices != 0) return true;
  Fail("Not devices");
  return false;
}

bool SelectDevice(const uint8_t* code) {
  TermPrintf("Selection device State (0x10)\n");
  BootSelectDevice(kBusPort, code);
  return Accepted(ReadAnswer(kBootDeviceSelectionError, kReadByteWindowMicros),
                  "Response to the command 0x10 different of 0x06, 0x90 y 0x80: 0x%02x");
}

bool SelectClock(uint8_t mode) {
  TermPrintf("Selection Clock State (0x11)\n");
  BootSelectClock(kBusPort, mode);
  return Accepted(ReadAnswer(kBootClockSelectionError, kReadByteWindowMicros),
                  "Response to the command 0x11 different of 0x06, 0x91 y 0x80");
}

// The new bit rate, then the bridge follows and 06 confirms it.
bool SelectBitRate() {
  TermPrintf("New Bit-Rate Selection (0x3f)\n");
  BootSelectBitRate(kBusPort, kBitRate);
  DelayMicros(kBitRateSwitchMicros);
  if (!Accepted(ReadAnswer(kBootBitRateError, kReadByteWindowMicros),
                "Response to the command 0x3f different of 0x06, 0xbf y 0x80"))
    return false;
  DelayMicros(kConfirmPauseMicros);
  BridgeSetBaud(kBusRate);
  SendByte(kBootAck);
  TermPrintf("Send 0x06 to 250000 bauds to confirm that the speed has changed\n");
  if (BootAccepted(kBusPort, kBootBitRateError, kReadByteWindowMicros)) return true;
  Fail("The second 0x06 is not received to the new speed");
  return false;
}

bool EraseUserMat() {
  BeginProgramming();
  TermPrintf("Transition to Programming/Erasing State (0x40)\n");
  SendByte(kBootErase);
  TermPrintf(PickMessage(kMsgDeletingFlash));
  return Accepted(ReadAnswer(kBootEraseError, kLongWaitMicros),
                  "Response to the command 0x40 different of 0x06, 0xc0 y 0x80");
}

bool SelectProgramming() {
  TermPrintf("Programming/Erasing State... User MAT programming selection (0x43)\n");
  SendByte(kBootProgrammingSelection);
  TermPrintf(PickMessage(kMsgTransferProgrammer));
  return Accepted(ReadAnswer(kBootProgrammingSelectionError, kLongWaitMicros),
                  "Response to the command 0x43 different of 0x06, 0xc3 y 0x80: 0x%02x");
}

// The answer to a programming record; a row's address is printed again
// once the row is accepted.
bool RowAccepted(uint32_t address) {
  if (!Accepted(ReadAnswer(kBootProgramError, kLongWaitMicros),
                "Response to the command 0x50 different of 0x06, 0xd0 y 0x80"))
    return false;
  if (address != kBootEndAddress) {
    TermPrintf("direccion (adr): 0x%08x\n", address);
    AddTaskbarProgress(kRow);
  }
  return true;
}

// Every non-blank 128-byte row, block 1 included, then the end record.
bool ProgramRows(const uint8_t* image, uint32_t size) {
  TermPrintf(PickMessage(kMsgProgrammingFlash));
  return BootProgramRows(kBusPort, image, size, kRow, RowAccepted);
}

}  // namespace

const BootPort& BusBootPort() {
  return kBusPort;
}

void BootUpdatePeripheral(const char* name, const uint8_t* image, uint32_t size) {
  TermPrintf(PickMessage(kMsgPushEnterContinue));
  WaitKey(kKeyEnter, -1);
  TermPrintf(PickMessage(kMsgUpdating), name);

  BridgeSetBaud(kSyncRate);
  TermPrintf("Bit-Rate-Adjustment State...\n");
  if (!Synchronise()) return;
  if (!BootStart(kBusPort, kReadByteWindowMicros))
    return Fail("Response to 0x55 different of 0xe6");

  Reported reported = {};
  StartTaskbarProgress(ImageRowBytes(image, size, kRow));
  const bool programmed =
      DeviceInquiry(&reported) && RunInquiry(kClockInquiry, &reported) &&
      RunInquiry(kRatioInquiry, &reported) && RunInquiry(kFrequencyInquiry, &reported) &&
      SelectDevice(reported.code) && SelectClock(reported.mode) && SelectBitRate() &&
      RunInquiry(kAreaInquiry, &reported) && RunInquiry(kUnitInquiry, &reported) &&
      EraseUserMat() && RunInquiry(kStatusInquiry, &reported) && SelectProgramming() &&
      ProgramRows(image, size);
  EndProgramming();  // every failure above is marked already
  if (!programmed) return;

  TermPrintf(PickMessage(kMsgUpdated), name);
  TermPrintf(PickMessage(kMsgPeripheralRemoveJumpers));
  TermPrintf("\n");
}
