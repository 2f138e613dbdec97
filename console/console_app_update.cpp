// The desk's application firmware takes a new image frame by frame: begin,
// 23 block erases, one frame per non-blank kilobyte, end. It acknowledges
// every request with 80 7F 04 FD.
#include "console/console_app_update.h"

#include <cstring>

#include "shell/command_session.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "usblink/console_frame.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"

namespace {

constexpr uint8_t kCommandUpdate = 0x7F;
constexpr uint8_t kBeginFrame[4] = {0x80, kCommandUpdate, 0x00, 0x01};
constexpr uint8_t kEndFrame[4] = {0x80, kCommandUpdate, 0x03, 0xFE};
constexpr int kBeginTries = 4;
constexpr uint32_t kBeginPause = 200000;
constexpr uint32_t kBeginWait = 100000;
constexpr int kEraseBlocks = 23;
constexpr uint32_t kEraseWait = 10200000;
constexpr uint32_t kKilobyte = 1024;
constexpr uint32_t kProgramWait = 440000;
constexpr uint32_t kEndWait = 200000;
constexpr int kAck = 0;

uint8_t g_program_frame[7 + kKilobyte + 1];

bool Fail() {
  FailCommand("\n...ERROR...\n");
  return false;
}

bool Handshake() {
  for (int attempt = 0; attempt < kBeginTries; ++attempt) {
    DelayMicros(kBeginPause);
    DiscardInput();  // the answer to an earlier begin must not count
    SendEscaped(kBeginFrame, sizeof kBeginFrame);
    if (ExpectMarker(kBeginWait, kAck) == 0) {
      // A desk that woke slowly may have answered the wake-up begin late,
      // and that answer counted for this try: this try's own answer is then
      // still to come. Every begin sent before this one may still be
      // answered; take what comes within a begin wait each, then drop the
      // rest, so that the first erase is answered by its own acknowledgement.
      // A desk that answers at once costs one begin wait here.
      for (int earlier = 0; earlier <= attempt; ++earlier) {
        if (ExpectMarker(kBeginWait, kAck) != 0) break;
      }
      DiscardInput();
      return true;
    }
  }
  return false;
}

}  // namespace

bool ConsoleAppUpdate(const char* name, const uint8_t* image, uint32_t count) {
  LogText("-----User Update-----\n");
  SendEscaped(kBeginFrame, sizeof kBeginFrame);  // wakes the desk; its answer is discarded
  TermPrintf(PickMessage(kMsgBegin));
  if (!Handshake()) return Fail();

  TermPrintf(PickMessage(kMsgDeletingFlash));
  for (int block = 0; block < kEraseBlocks; ++block) {
    uint8_t erase[5] = {0x80, kCommandUpdate, 0x01, static_cast<uint8_t>(block), 0};
    erase[4] = Checksum8(erase, 4);
    DiscardInput();  // nothing that came before a request answers it
    SendEscaped(erase, sizeof erase);
    TermPrintf(PickMessage(kMsgErasingBlock), block);
    if (ExpectMarker(kEraseWait, kAck) != 0) return Fail();
  }

  TermPrintf(PickMessage(kMsgProgrammingFlash));
  for (uint32_t offset = 0; offset < count; offset += kKilobyte) {
    const uint8_t* kilobyte = image + offset;
    if (IsBlank(kilobyte, kKilobyte)) continue;
    g_program_frame[0] = 0x80;
    g_program_frame[1] = kCommandUpdate;
    g_program_frame[2] = 0x02;
    for (int i = 0; i < 4; ++i) g_program_frame[3 + i] = static_cast<uint8_t>(offset >> (8 * i));
    std::memcpy(g_program_frame + 7, kilobyte, kKilobyte);
    g_program_frame[7 + kKilobyte] = Checksum8(g_program_frame, 7 + kKilobyte);
    DiscardInput();
    SendEscaped(g_program_frame, sizeof g_program_frame);
    TermPrintf(PickMessage(kMsgProgrammingAddress), offset);
    if (ExpectMarker(kProgramWait, kAck) != 0) return Fail();
  }

  DiscardInput();
  SendEscaped(kEndFrame, sizeof kEndFrame);
  TermPrintf(PickMessage(kMsgEnd));
  if (ExpectMarker(kEndWait, kAck) != 0) return Fail();
  TermPrintf(PickMessage(kMsgUpdated), name);
  return true;
}
