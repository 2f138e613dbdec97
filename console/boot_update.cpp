// The desk's boot program over USB (bootprog/boot_program.h): every command
// is one write, and nothing goes through the console frame escaping. An
// inquiry response is taken in one read of the whole answer window, then
// read by the boot program's inquiry reader from there.
#include "console/boot_update.h"

#include <cstring>

#include "app/command_names.h"
#include "bootprog/boot_program.h"
#include "shell/command_session.h"
#include "shell/fatal_error.h"
#include "shell/main_clock.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/prompts.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"
#include "usblink/image_rows.h"
#include "usblink/link_send.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"

namespace {

constexpr uint32_t kInquiryBuffer = 256;
constexpr uint32_t kUnitAnswerLength = 5;
constexpr uint32_t kMinUnit = 128;
constexpr uint32_t kMaxUnit = kBootMaxRow;
constexpr char kDeviceCode[kBootCodeLength] = {'4', 'C', '0', '1'};
// 250 000 bit/s from the desk's input clock of 12.00 MHz, two clock types,
// ratios 4 and 2.
constexpr BootBitRate kBitRate = {2500, 1200, 2, 4, 2};
// The pause before the 06 that confirms the new bit rate.
constexpr uint32_t kConfirmPauseMicros = 100;

uint8_t g_answer[kInquiryBuffer];
// The bytes the answer window brought, and how many the reader has read.
uint32_t g_answer_length = 0;
uint32_t g_answer_read = 0;
// The wait for a programming record, from the programming unit.
uint32_t g_row_wait_micros = 0;

// The failure exit: the diagnostic between two line breaks.
bool Diagnostic(const char* text) {
  FailCommand("\n%s\n", text);
  return false;
}

uint8_t ReadByte(uint32_t wait_micros) {
  uint8_t byte = 0;
  return LinkReceive(&byte, 1, wait_micros) == 1 ? byte : 0xFF;
}

void LogRowLine(const char* format, uint32_t address) {
  LogText(format, address);
}

const BootPort kUsbPort = {LinkSend, ReadByte, LogRowLine, DelayMicros};

// The inquiry reader's bytes come from the answer window already received;
// 0xFF past what it brought.
uint8_t ReadFromAnswer(uint32_t) {
  return g_answer_read < g_answer_length ? g_answer[g_answer_read++] : 0xFF;
}

const BootPort kAnswerPort = {LinkSend, ReadFromAnswer, LogRowLine, DelayMicros};

// Sends the inquiry and receives its response: the whole window is used
// unless `count` bytes come first. Returns the count received.
uint32_t Inquire(uint8_t command, uint32_t count) {
  BootSendCommand(kUsbPort, command);
  std::memset(g_answer, 0, sizeof g_answer);
  g_answer_length = LinkReceive(g_answer, count, kDeskBootAnswerMicros);
  g_answer_read = 0;
  return g_answer_length;
}

// Reads the response received: its code (when `long_enough`, the window
// brought enough for the code to count), size, data and checksum. False,
// with the diagnostic printed, for another code or a wrong checksum; a
// response shorter than its size says fails as a wrong checksum.
bool AnswerGood(bool long_enough, uint8_t command, const char* wrong_code) {
  BootInquiry inquiry;
  if (!long_enough || !BootBeginInquiry(kAnswerPort, command, 0, &inquiry))
    return Diagnostic(wrong_code);
  if (inquiry.size + 3u > g_answer_length) return Diagnostic("Checksum error");
  while (inquiry.count < inquiry.size) BootReadCounted(&inquiry);
  if (!BootInquiryChecksumGood(&inquiry)) return Diagnostic("Checksum error");
  return true;
}

// The rows' length, for the taskbar's count of bytes programmed.
uint32_t g_row_unit = 0;

bool RowAccepted(uint32_t address) {
  const uint32_t wait = address == kBootEndAddress ? kDeskBootAnswerMicros : g_row_wait_micros;
  if (!BootAccepted(kUsbPort, kBootProgramError, wait))
    return Diagnostic("nBytes programming error");
  if (address != kBootEndAddress) AddTaskbarProgress(g_row_unit);
  return true;
}

// Erasing and programming, held against closing from the erase to the end
// record's answer.
bool EraseAndProgram(const uint8_t* image, uint32_t size, uint32_t unit) {
  g_row_unit = unit;
  StartTaskbarProgress(ImageRowBytes(image, size, unit));
  BeginProgramming();
  TermPrintf(PickMessage(kMsgDeletingFlash));
  BootSendCommand(kUsbPort, kBootErase);
  if (!BootAccepted(kUsbPort, kBootEraseError, kDeskBootEraseMicros))
    return Diagnostic("Erasing error");

  TermPrintf(PickMessage(kMsgTransferProgrammer));
  BootSendCommand(kUsbPort, kBootProgrammingSelection);
  if (!BootAccepted(kUsbPort, kBootProgrammingSelectionError, kDeskBootAnswerMicros))
    return Diagnostic("User MAT programming selection error");

  TermPrintf(PickMessage(kMsgProgrammingFlash));
  g_row_wait_micros = DeskBootRowMicros(unit);
  return BootProgramRows(kUsbPort, image, size, unit, RowAccepted);
}

}  // namespace

bool BootUpdateConsole(const char* name, const uint8_t* image, uint32_t size) {
  LogCommandHeader(kBootUpdateHeader);
  TermPrintf(PickMessage(kMsgUpdating), name);

  if (!BootStart(kUsbPort, kDeskBootAnswerMicros))
    return Diagnostic("Response to 0x55 different of 0xe6");

  LogText("Supported device inquiry (0x20)\n");
  uint32_t n = Inquire(kBootDeviceInquiry, kInquiryBuffer);
  if (!AnswerGood(n >= 4, kBootDeviceInquiry, "Response to command 0x20 different of 0x30"))
    return false;
  if (g_answer[2] == 0) return Diagnostic("Not devices");
  // The first device record: character count, then the 4-character code.
  uint8_t code[kBootCodeLength];
  std::memcpy(code, g_answer + 4, kBootCodeLength);
  if (n < 8 || std::memcmp(code, kDeviceCode, kBootCodeLength) != 0) FatalError(kMsgWrongHardware);

  LogText("Device selection (0x10)\n");
  BootSelectDevice(kUsbPort, code);
  if (!BootAccepted(kUsbPort, kBootDeviceSelectionError, kDeskBootAnswerMicros))
    return Diagnostic("Device selection error");

  LogText("Clock mode inquiry (0x21)\n");
  n = Inquire(kBootClockInquiry, kInquiryBuffer);
  if (!AnswerGood(n >= 4, kBootClockInquiry, "Response to command 0x21 different of 0x31"))
    return false;
  if (g_answer[2] == 0) return Diagnostic("Not clock modes");

  LogText("Clock mode selection (0x11)\n");
  BootSelectClock(kUsbPort, g_answer[3]);
  if (!BootAccepted(kUsbPort, kBootClockSelectionError, kDeskBootAnswerMicros))
    return Diagnostic("Clock mode selection error");

  LogText("Bit-rate selection (0x3f)\n");
  BootSelectBitRate(kUsbPort, kBitRate);
  if (!BootAccepted(kUsbPort, kBootBitRateError, kDeskBootAnswerMicros))
    return Diagnostic("New Bit-rate selection error");
  DelayMicros(kConfirmPauseMicros);
  BootSendCommand(kUsbPort, kBootAck);  // confirms at the new bit rate
  if (!BootAccepted(kUsbPort, kBootBitRateError, kDeskBootAnswerMicros))
    return Diagnostic("New Bit-rate selection error");

  LogText("Programming unit inquiry (0x27)\n");
  n = Inquire(kBootUnitInquiry, kUnitAnswerLength);
  if (!AnswerGood(n == kUnitAnswerLength, kBootUnitInquiry,
                  "Response to command 0x27 different of 0x37"))
    return false;
  const uint32_t unit = g_answer[2] * 256u + g_answer[3];
  if (unit < kMinUnit || unit > kMaxUnit) return Diagnostic("Program unit error");

  const bool programmed = EraseAndProgram(image, size, unit);
  EndProgramming();
  if (!programmed) return false;

  TermPrintf(PickMessage(kMsgUpdated), name);
  TermPrintf(PickMessage(kMsgRemoveBootJumper));
  WaitKey(kKeyEnter, -1);
  return true;
}
