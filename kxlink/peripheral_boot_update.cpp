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
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/taskbar_progress.h"
#include "shell/prompts.h"
#include "shell/terminal.h"

namespace {

constexpr uint8_t kBitRateSelection[10] = {
    kBootBitRateSelection, 0x07, 0x09, 0xC4, 0x06, 0x40, 0x01, 0x02, 0x00, 0xA4};

constexpr uint32_t kSyncRate = 19200;
constexpr int kSyncTries = 40;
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

// Every answer byte is fetched with listens of its own; the shortest wait
// is one listen.
const BootPort kBusPort = {SendBootCommand, BusReadByteWait, PrintRowLine};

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

// An inquiry response as it is read: the running sum of every byte (code and
// size included) and the count of bytes read after the size.
struct Inquiry {
  uint8_t command;
  uint8_t sum;
  uint8_t size;
  uint32_t count;
};

// True once more bytes were read after the size than the size allows. The
// rest of the response is then left unread: the count already fails, and a
// peripheral fallen silent after its code and size would otherwise have its
// 0xFF counts taken at their word (255 devices of 255 characters, a listen
// for every byte).
bool Overrun(const Inquiry& inquiry) {
  return inquiry.count > inquiry.size;
}

// The next byte of the response's data; after an overrun nothing is read
// and 0xFF stands in.
uint8_t ReadCounted(Inquiry* inquiry) {
  if (Overrun(*inquiry)) return 0xFF;
  const uint8_t byte = BusReadByte();
  inquiry->sum = static_cast<uint8_t>(inquiry->sum + byte);
  ++inquiry->count;
  return byte;
}

// Sends the inquiry and reads its response code and size; false (with the
// diagnostic printed) when the code is not the expected one.
bool BeginInquiry(Inquiry* inquiry, uint8_t command, uint8_t code, const char* wrong_code) {
  *inquiry = Inquiry{command, 0, 0, 0};
  SendByte(command);
  const uint8_t got = BusReadByte();
  if (got != code) {
    Fail(Format(wrong_code, got));
    return false;
  }
  inquiry->sum = got;
  inquiry->size = BusReadByte();
  inquiry->sum = static_cast<uint8_t>(inquiry->sum + inquiry->size);
  return true;
}

void CountDiagnostic(const Inquiry& inquiry) {
  char text[96];
  std::snprintf(text, sizeof text,
                "Response to the command 0x%02x number of data received different of SIZE",
                inquiry.command);
  Fail(text);
}

bool CountMatches(const Inquiry& inquiry) {
  if (inquiry.count == inquiry.size) return true;
  CountDiagnostic(inquiry);
  return false;
}

// Reads the checksum byte; it must make the response add up to zero.
bool ChecksumMatches(const Inquiry& inquiry, bool show) {
  const uint8_t expected = static_cast<uint8_t>(0u - inquiry.sum);
  if (show) TermPrintf("checksum calculado: 0x%02x\n", expected);
  if (BusReadByte() == expected) return true;
  char text[80];
  std::snprintf(text, sizeof text, "Mistake of checksum in the response to the command 0x%02x",
                inquiry.command);
  Fail(text);
  return false;
}

bool EndInquiry(const Inquiry& inquiry, bool show_checksum = false) {
  return CountMatches(inquiry) && ChecksumMatches(inquiry, show_checksum);
}

bool Synchronise() {
  for (int attempt = 0; attempt < kSyncTries; ++attempt) {
    SendByte(kBootSync);
    DelayMicros(kSyncPauseMicros);
    if (BusReadByte() == kBootSync) return true;
  }
  Fail("It has not been received 0x00 after having sent 40 0x00");
  return false;
}

// 0x20: the first device's code goes to `code`.
bool DeviceInquiry(uint8_t* code) {
  TermPrintf("Inquiry and Selection States...\nInquiry device State (0x20)\n");
  Inquiry inquiry;
  if (!BeginInquiry(&inquiry, kBootDeviceInquiry, kBootDeviceAnswer,
                    "Response to the command 0x20 different of 0x30"))
    return false;
  TermPrintf("size: 0x%02x\n", inquiry.size);
  const uint8_t devices = ReadCounted(&inquiry);
  TermPrintf("numDevices: 0x%02x\n", devices);
  std::memset(code, 0, kCodeLength);
  for (uint32_t device = 0; device < devices && !Overrun(inquiry); ++device) {
    TermPrintf("Device num: %u\n", device);
    const uint8_t characters = ReadCounted(&inquiry);
    TermPrintf("numChar device %u: 0x%02x\n", device, characters);
    // A record shorter than its code is malformed: its name would have a
    // negative length.
    if (characters < kCodeLength) {
      CountDiagnostic(inquiry);
      return false;
    }
    uint8_t this_code[kCodeLength];
    for (uint32_t i = 0; i < kCodeLength; ++i) this_code[i] = ReadCounted(&inquiry);
    if (Overrun(inquiry)) break;
    if (device == 0) std::memcpy(code, this_code, kCodeLength);
    TermPrintf("deviceCode %c%c%c%c\n", this_code[0], this_code[1], this_code[2], this_code[3]);
    TermPrintf("productName ");
    for (uint32_t i = kCodeLength; i < characters && !Overrun(inquiry); ++i)
      TermPrintf("%c", ReadCounted(&inquiry));
    TermPrintf("\n");
  }
  if (!EndInquiry(inquiry, true)) return false;
  if (devices == 0) {
    Fail("Not devices");
    return false;
  }
  return true;
}

// 0x21: the first clock mode listed goes to `mode` (0x00 when none is).
bool ClockInquiry(uint8_t* mode) {
  TermPrintf("Inquiry Clock Mode (0x21)\n");
  Inquiry inquiry;
  if (!BeginInquiry(&inquiry, kBootClockInquiry, kBootClockAnswer,
                    "Response to the command 0x21 different of 0x31: 0x%02x"))
    return false;
  const uint8_t modes = ReadCounted(&inquiry);
  TermPrintf("NumClockCodes 0x%02x\n", modes);
  *mode = 0x00;
  for (uint32_t i = 0; i < modes && !Overrun(inquiry); ++i) {
    const uint8_t value = ReadCounted(&inquiry);
    if (i == 0) *mode = value;
    TermPrintf("Clock Mode 0x%02x: valor->0x%02x\n", i, value);
  }
  return EndInquiry(inquiry);
}

bool RatioInquiry() {
  TermPrintf("Multiplication Ratio Inquiry (0x22)\n");
  Inquiry inquiry;
  if (!BeginInquiry(&inquiry, kBootRatioInquiry, kBootRatioAnswer,
                    "Response to the command 0x22 different of 0x32"))
    return false;
  const uint8_t types = ReadCounted(&inquiry);
  TermPrintf("numClockTypes: 0x%02x\n", types);
  for (uint32_t type = 0; type < types && !Overrun(inquiry); ++type) {
    const uint8_t ratios = ReadCounted(&inquiry);
    TermPrintf("numMultRatios: 0x%02x del clockType %u\n", ratios, type);
    for (uint32_t ratio = 0; ratio < ratios && !Overrun(inquiry); ++ratio)
      TermPrintf("clockType %u multRatio %u -> valor 0x%02x\n", type, ratio, ReadCounted(&inquiry));
  }
  return EndInquiry(inquiry);
}

bool FrequencyInquiry() {
  TermPrintf("Operating Clock Frequency Inquiry (0x23)\n");
  Inquiry inquiry;
  if (!BeginInquiry(&inquiry, kBootFrequencyInquiry, kBootFrequencyAnswer,
                    "Response to the command 0x23 different of 0x33"))
    return false;
  const uint8_t entries = ReadCounted(&inquiry);
  TermPrintf("numOperationFrecuencies: 0x%02x\n", entries);
  for (uint32_t entry = 0; entry < entries && !Overrun(inquiry); ++entry) {
    TermPrintf("operationFrecuency %u\n", entry);
    const uint8_t min_high = ReadCounted(&inquiry);
    const uint8_t min_low = ReadCounted(&inquiry);
    TermPrintf("min 0x%02x%02x/100 Mhz ", min_high, min_low);
    const uint8_t max_high = ReadCounted(&inquiry);
    const uint8_t max_low = ReadCounted(&inquiry);
    TermPrintf("max 0x%02x%02x/100 Mhz \n", max_high, max_low);
  }
  return EndInquiry(inquiry);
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
  SendBootCommand(kBitRateSelection, sizeof kBitRateSelection);
  DelayMicros(kBitRateSwitchMicros);
  if (!Accepted(ReadAnswer(kBootBitRateError, kReadByteWindowMicros),
                "Response to the command 0x3f different of 0x06, 0xbf y 0x80"))
    return false;
  DelayMicros(kConfirmPauseMicros);
  BridgeSetBaud(kBusRate);
  SendByte(kBootAck);
  TermPrintf("Send 0x06 to 250000 bauds to confirm that the speed has changed\n");
  if (BootAccepted(kBusPort, kReadByteWindowMicros)) return true;
  Fail("The second 0x06 is not received to the new speed");
  return false;
}

bool AreaInquiry() {
  TermPrintf("User MAT Information Inquiry (0x25)\n");
  Inquiry inquiry;
  if (!BeginInquiry(&inquiry, kBootAreaInquiry, kBootAreaAnswer,
                    "Response to the command 0x25 different of 0x35"))
    return false;
  const uint8_t areas = ReadCounted(&inquiry);
  TermPrintf("numAreas: 0x%02x\n", areas);
  for (uint32_t area = 0; area < areas && !Overrun(inquiry); ++area) {
    TermPrintf("area 0x%02x\n", area);
    uint8_t first[4], last[4];
    for (uint8_t& b : first) b = ReadCounted(&inquiry);
    TermPrintf("startAreaAddress 0x%02x%02x%02x%02x\n", first[0], first[1], first[2], first[3]);
    for (uint8_t& b : last) b = ReadCounted(&inquiry);
    TermPrintf("lastAreaAddress 0x%02x%02x%02x%02x\n", last[0], last[1], last[2], last[3]);
  }
  return EndInquiry(inquiry);
}

// The unit is printed only: rows are 128 bytes whatever it says.
bool UnitInquiry() {
  TermPrintf("Programming Unit Inquiry (0x27)\n");
  Inquiry inquiry;
  if (!BeginInquiry(&inquiry, kBootUnitInquiry, kBootUnitAnswer,
                    "Response to the command 0x27 different of 0x37"))
    return false;
  const uint8_t high = ReadCounted(&inquiry);
  const uint8_t low = ReadCounted(&inquiry);
  TermPrintf("programUnit 0x%02x%02x\n", high, low);
  return EndInquiry(inquiry);
}

bool EraseUserMat() {
  BeginProgramming();
  TermPrintf("Transition to Programming/Erasing State (0x40)\n");
  SendByte(kBootErase);
  TermPrintf(PickMessage(kMsgDeletingFlash));
  return Accepted(ReadAnswer(kBootEraseError, kLongWaitMicros),
                  "Response to the command 0x40 different of 0x06, 0xc0 y 0x80");
}

// The status and error bytes are printed, not judged.
bool StatusInquiry() {
  TermPrintf("Boot Program State Inquiry (0x4f)\n");
  Inquiry inquiry;
  if (!BeginInquiry(&inquiry, kBootStatusInquiry, kBootStatusAnswer,
                    "Response to the command 0x4f different of 0x5f"))
    return false;
  const uint8_t status = ReadCounted(&inquiry);
  const uint8_t error = ReadCounted(&inquiry);
  TermPrintf("status: 0x%02x, error: 0x%02x\n", status, error);
  return EndInquiry(inquiry);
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

void BootUpdatePeripheral(const char* name, const uint8_t* image, uint32_t size) {
  TermPrintf(PickMessage(kMsgPushEnterContinue));
  WaitKey(kKeyEnter, -1);
  TermPrintf(PickMessage(kMsgUpdating), name);

  BridgeSetBaud(kSyncRate);
  TermPrintf("Bit-Rate-Adjustment State...\n");
  if (!Synchronise()) return;
  if (!BootStart(kBusPort, kReadByteWindowMicros))
    return Fail("Response to 0x55 different of 0xe6");

  uint8_t code[kCodeLength];
  uint8_t mode = 0;
  StartTaskbarProgress(ImageRowBytes(image, size, kRow));
  const bool programmed = DeviceInquiry(code) && ClockInquiry(&mode) && RatioInquiry() &&
                          FrequencyInquiry() && SelectDevice(code) && SelectClock(mode) &&
                          SelectBitRate() && AreaInquiry() && UnitInquiry() && EraseUserMat() &&
                          StatusInquiry() && SelectProgramming() && ProgramRows(image, size);
  EndProgramming();  // every failure above is marked already
  if (!programmed) return;

  TermPrintf(PickMessage(kMsgUpdated), name);
  TermPrintf(PickMessage(kMsgPeripheralRemoveJumpers));
  TermPrintf("\n");
}
