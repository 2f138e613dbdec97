// The desk's boot program over USB (bootprog/boot_program.h): every command
// is one write, and nothing goes through the console frame escaping. An
// inquiry response is taken in one read of the whole answer window.
#include "console/boot_update.h"

#include <cstring>

#include "app/command_names.h"
#include "bootprog/boot_program.h"
#include "shell/command_session.h"
#include "shell/fatal_error.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/prompts.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"
#include "usblink/console_frame.h"
#include "usblink/link_send.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"

namespace {

constexpr uint32_t kInquiryBuffer = 256;
constexpr uint32_t kUnitAnswerLength = 5;
constexpr uint32_t kMinUnit = 128;
constexpr uint32_t kMaxUnit = kBootMaxRow;
constexpr char kDeviceCode[kBootCodeLength] = {'4', 'C', '0', '1'};
// The new bit-rate selection record of the desk's processor.
constexpr uint8_t kBitRateSelection[10] = {
    kBootBitRateSelection, 0x07, 0x09, 0xC4, 0x04, 0xB0, 0x02, 0x04, 0x02, 0x31};
// The pause before the 06 that confirms the new bit rate.
constexpr uint32_t kConfirmPauseMicros = 100;

uint8_t g_answer[kInquiryBuffer];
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

const BootPort kUsbPort = {LinkSend, ReadByte, LogRowLine};

// An inquiry response is complete and adds up to zero over code, size, data
// and checksum. A response shorter than its size field says fails too.
bool ChecksumGood(uint32_t received) {
  uint32_t size = g_answer[1];
  if (size + 3 > received) return false;
  return Checksum8(g_answer, size + 2) == g_answer[size + 2];
}

// Sends the inquiry and receives its response: the whole window is used
// unless the buffer fills first.
uint32_t Inquire(uint8_t command, uint32_t count) {
  BootSendCommand(kUsbPort, command);
  std::memset(g_answer, 0, sizeof g_answer);
  return LinkReceive(g_answer, count, kDeskBootAnswerMicros);
}

// The rows' length, for the taskbar's count of bytes programmed.
uint32_t g_row_unit = 0;

bool RowAccepted(uint32_t address) {
  const uint32_t wait = address == kBootEndAddress ? kDeskBootAnswerMicros : g_row_wait_micros;
  if (!BootAccepted(kUsbPort, wait)) return Diagnostic("nBytes programming error");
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
  if (!BootAccepted(kUsbPort, kDeskBootEraseMicros)) return Diagnostic("Erasing error");

  TermPrintf(PickMessage(kMsgTransferProgrammer));
  BootSendCommand(kUsbPort, kBootProgrammingSelection);
  if (!BootAccepted(kUsbPort, kDeskBootAnswerMicros))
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
  if (n < 4 || g_answer[0] != kBootDeviceAnswer)
    return Diagnostic("Response to command 0x20 different of 0x30");
  if (!ChecksumGood(n)) return Diagnostic("Checksum error");
  if (g_answer[2] == 0) return Diagnostic("Not devices");
  // The first device record: character count, then the 4-character code.
  uint8_t code[kBootCodeLength];
  std::memcpy(code, g_answer + 4, kBootCodeLength);
  if (n < 8 || std::memcmp(code, kDeviceCode, kBootCodeLength) != 0) FatalError(kMsgWrongHardware);

  LogText("Device selection (0x10)\n");
  BootSelectDevice(kUsbPort, code);
  if (!BootAccepted(kUsbPort, kDeskBootAnswerMicros)) return Diagnostic("Device selection error");

  LogText("Clock mode inquiry (0x21)\n");
  n = Inquire(kBootClockInquiry, kInquiryBuffer);
  if (n < 4 || g_answer[0] != kBootClockAnswer)
    return Diagnostic("Response to command 0x21 different of 0x31");
  if (!ChecksumGood(n)) return Diagnostic("Checksum error");
  if (g_answer[2] == 0) return Diagnostic("Not clock modes");

  LogText("Clock mode selection (0x11)\n");
  BootSelectClock(kUsbPort, g_answer[3]);
  if (!BootAccepted(kUsbPort, kDeskBootAnswerMicros))
    return Diagnostic("Clock mode selection error");

  LogText("Bit-rate selection (0x3f)\n");
  LinkSend(kBitRateSelection, sizeof kBitRateSelection);
  if (!BootAccepted(kUsbPort, kDeskBootAnswerMicros))
    return Diagnostic("New Bit-rate selection error");
  DelayMicros(kConfirmPauseMicros);
  BootSendCommand(kUsbPort, kBootAck);  // confirms at the new bit rate
  if (!BootAccepted(kUsbPort, kDeskBootAnswerMicros))
    return Diagnostic("New Bit-rate selection error");

  LogText("Programming unit inquiry (0x27)\n");
  n = Inquire(kBootUnitInquiry, kUnitAnswerLength);
  if (n != kUnitAnswerLength || g_answer[0] != kBootUnitAnswer)
    return Diagnostic("Response to command 0x27 different of 0x37");
  if (!ChecksumGood(n)) return Diagnostic("Checksum error");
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
