// The boot program's dialogue: single command bytes or command, size, data,
// checksum; answers are 06, an error pair, or an inquiry response whose
// bytes add up to zero. Nothing goes through the console frame escaping.
#include "console/boot_update.h"

#include <cstring>

#include "shell/command_session.h"
#include "shell/main_window.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "usblink/console_frame.h"
#include "usblink/link_send.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"

namespace {

constexpr uint32_t kAnswerWait = 200000;
constexpr uint32_t kEraseWait = 60200000;
constexpr uint32_t kInquiryBuffer = 256;
constexpr uint32_t kMinUnit = 128;
// A row with its command, address and checksum must fit 4096 bytes.
constexpr uint32_t kMaxUnit = 4090;
constexpr char kDeviceCode[4] = {'4', 'C', '0', '1'};
constexpr uint8_t kBitRateSelection[10] = {0x3F, 0x07, 0x09, 0xC4, 0x04,
                                           0xB0, 0x02, 0x04, 0x02, 0x31};
constexpr uint8_t kEndRecord[6] = {0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4};

uint8_t g_answer[kInquiryBuffer];
uint8_t g_row[6 + kMaxUnit];

bool Diagnostic(const char* text) {
  FailCommand("\n%s\n", text);
  return false;
}

void SendByte(uint8_t b) { LinkSend(&b, 1); }

// An inquiry response is complete and adds up to zero over code, size, data
// and checksum. A response shorter than its size field says fails too.
bool ChecksumGood(uint32_t received) {
  uint32_t size = g_answer[1];
  if (size + 3 > received) return false;
  return Checksum8(g_answer, size + 2) == g_answer[size + 2];
}

// Receives an inquiry response: the whole window is used unless the buffer
// fills first.
uint32_t ReceiveInquiry(uint32_t count) {
  std::memset(g_answer, 0, sizeof g_answer);
  return LinkReceive(g_answer, count, kAnswerWait);
}

}  // namespace

bool BootUpdateConsole(const char* name, const uint8_t* image, uint32_t size) {
  LogText("-----Boot Update-----\n");
  TermPrintf(PickMessage(kMsgUpdating), name);

  SendByte(0x55);
  uint8_t ready = 0;
  if (LinkReceive(&ready, 1, kAnswerWait) != 1 || ready != 0xE6)
    return Diagnostic("Response to 0x55 different of 0xe6");

  LogText("Supported device inquiry (0x20)\n");
  SendByte(0x20);
  uint32_t n = ReceiveInquiry(kInquiryBuffer);
  if (n < 4 || g_answer[0] != 0x30) return Diagnostic("Response to command 0x20 different of 0x30");
  if (!ChecksumGood(n)) return Diagnostic("Checksum error");
  if (g_answer[2] == 0) return Diagnostic("Not devices");
  // The first device record: character count, then the 4-character code.
  uint8_t code[4];
  std::memcpy(code, g_answer + 4, 4);
  if (n < 8 || std::memcmp(code, kDeviceCode, 4) != 0) FatalError(kMsgWrongHardware);

  LogText("Device selection (0x10)\n");
  uint8_t selection[7] = {0x10, 0x04, code[0], code[1], code[2], code[3], 0};
  selection[6] = Checksum8(selection, 6);
  LinkSend(selection, sizeof selection);
  if (LinkWaitAck(kAnswerWait) != 0) return Diagnostic("Device selection error");

  LogText("Clock mode inquiry (0x21)\n");
  SendByte(0x21);
  n = ReceiveInquiry(kInquiryBuffer);
  if (n < 4 || g_answer[0] != 0x31) return Diagnostic("Response to command 0x21 different of 0x31");
  if (!ChecksumGood(n)) return Diagnostic("Checksum error");
  if (g_answer[2] == 0) return Diagnostic("Not clock modes");

  LogText("Clock mode selection (0x11)\n");
  uint8_t mode[4] = {0x11, 0x01, g_answer[3], 0};
  mode[3] = Checksum8(mode, 3);
  LinkSend(mode, sizeof mode);
  if (LinkWaitAck(kAnswerWait) != 0) return Diagnostic("Clock mode selection error");

  LogText("Bit-rate selection (0x3f)\n");
  LinkSend(kBitRateSelection, sizeof kBitRateSelection);
  if (LinkWaitAck(kAnswerWait) != 0) return Diagnostic("New Bit-rate selection error");
  DelayMicros(100);
  SendByte(0x06);  // confirms at the new bit rate
  if (LinkWaitAck(kAnswerWait) != 0) return Diagnostic("New Bit-rate selection error");

  LogText("Programming unit inquiry (0x27)\n");
  SendByte(0x27);
  n = ReceiveInquiry(5);
  if (n != 5 || g_answer[0] != 0x37) return Diagnostic("Response to command 0x27 different of 0x37");
  if (!ChecksumGood(n)) return Diagnostic("Checksum error");
  const uint32_t unit = g_answer[2] * 256u + g_answer[3];
  if (unit < kMinUnit || unit > kMaxUnit) return Diagnostic("Program unit error");

  TermPrintf(PickMessage(kMsgDeletingFlash));
  SendByte(0x40);
  if (LinkWaitAck(kEraseWait) != 0) return Diagnostic("Erasing error");

  TermPrintf(PickMessage(kMsgTransferProgrammer));
  SendByte(0x43);
  if (LinkWaitAck(kAnswerWait) != 0) return Diagnostic("User MAT programming selection error");

  TermPrintf(PickMessage(kMsgProgrammingFlash));
  const uint32_t row_wait = unit * 30000 / 128 + 200000;
  for (uint32_t address = 0; address < size; address += unit) {
    // A last row that reaches beyond the image is completed with 0xFF,
    // the value of erased flash.
    uint32_t available = size - address < unit ? size - address : unit;
    uint8_t* data = g_row + 5;
    std::memcpy(data, image + address, available);
    std::memset(data + available, 0xFF, unit - available);
    if (IsBlank(data, unit)) continue;
    LogText("128-byte programming (0x50), direccion: 0x%08x\n", address);
    g_row[0] = 0x50;
    for (int i = 0; i < 4; ++i) g_row[1 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
    g_row[5 + unit] = Checksum8(g_row, 5 + unit);
    LinkSend(g_row, 6 + unit);
    if (LinkWaitAck(row_wait) != 0) return Diagnostic("nBytes programming error");
  }

  LogText("128-byte programming (0x50), direccion: 0xffffffff\n");
  LinkSend(kEndRecord, sizeof kEndRecord);
  if (LinkWaitAck(kAnswerWait) != 0) return Diagnostic("nBytes programming error");

  TermPrintf(PickMessage(kMsgUpdated), name);
  TermPrintf(PickMessage(kMsgRemoveBootJumper));
  WaitKey(kKeyEnter, -1);
  return true;
}
