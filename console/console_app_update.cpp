// The desk's application firmware takes a new image frame by frame: begin,
// 23 block erases, one frame per non-blank kilobyte, end. It acknowledges
// every request with 80 7F 04 FD.
#include "console/console_app_update.h"

#include <cstring>

#include "app/command_names.h"
#include "shell/command_session.h"
#include "shell/main_clock.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"
#include "usblink/console_frame.h"
#include "usblink/frame_builder.h"
#include "usblink/image_rows.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"

namespace {

constexpr CodeFrame kBeginFrame = SealedCodeFrame(kCommandUpdate, kUpdateSubBegin);  // 80 7F 00 01
constexpr CodeFrame kEndFrame = SealedCodeFrame(kCommandUpdate, kUpdateSubEnd);      // 80 7F 03 FE
constexpr int kBeginTries = 4;
constexpr uint32_t kBeginPauseMicros = 200000;
constexpr int kEraseBlocks = 23;
constexpr uint32_t kKilobyte = kFrameKilobyte;

uint8_t g_program_frame[kKilobyteFrameLength];

// True when the desk's acknowledgement came within the wait.
bool Acknowledged(uint32_t wait_micros) {
  return LinkExpect(kConsoleAck.data(), kConsoleAck.size(), wait_micros);
}

bool Fail() {
  FailUpdate("\n...ERROR...\n");
  return false;
}

bool Handshake() {
  for (int attempt = 0; attempt < kBeginTries; ++attempt) {
    DelayMicros(kBeginPauseMicros);
    DiscardInput();  // the answer to an earlier begin must not count
    SendEscaped(kBeginFrame.data(), kBeginFrame.size());
    if (Acknowledged(kUpdateBeginWaitMicros)) {
      // A desk that woke slowly may have answered the wake-up begin late,
      // and that answer counted for this try: this try's own answer is then
      // still to come. Every begin sent before this one may still be
      // answered; take what comes within a begin wait each, then drop the
      // rest, so that the first erase is answered by its own acknowledgement.
      // A desk that answers at once costs one begin wait here.
      for (int earlier = 0; earlier <= attempt; ++earlier) {
        if (!Acknowledged(kUpdateBeginWaitMicros)) break;
      }
      DiscardInput();
      return true;
    }
  }
  return false;
}

}  // namespace

bool ConsoleAppUpdate(const char* name, const uint8_t* image, uint32_t count) {
  LogCommandHeader(kUserUpdateHeader);
  SendEscaped(kBeginFrame.data(), kBeginFrame.size());  // wakes the desk; its answer is discarded
  TermPrintf(PickMessage(kMsgBegin));
  if (!Handshake()) return Fail();

  // The bar counts the kilobytes that go out; blank ones are not sent.
  uint64_t total = 0;
  for (uint32_t offset = 0; offset < count; offset += kKilobyte)
    if (!IsBlank(image + offset, kKilobyte)) total += kKilobyte;
  StartTaskbarProgress(total);
  BeginProgramming();
  TermPrintf(PickMessage(kMsgDeletingFlash));
  for (int block = 0; block < kEraseBlocks; ++block) {
    uint8_t erase[kUpdateEraseFrameLength];
    FrameWriter writer = StartConsoleFrame(erase, kCommandUpdate);
    PutByte(&writer, kUpdateSubErase);
    PutByte(&writer, static_cast<uint8_t>(block));
    SealWithChecksum8(&writer);
    DiscardInput();  // nothing that came before a request answers it
    SendEscaped(erase, sizeof erase);
    TermPrintf(PickMessage(kMsgErasingBlock), block);
    if (!Acknowledged(kUpdateEraseWaitMicros)) return Fail();
  }

  TermPrintf(PickMessage(kMsgProgrammingFlash));
  for (uint32_t offset = 0; offset < count; offset += kKilobyte) {
    const uint8_t* kilobyte = image + offset;
    if (IsBlank(kilobyte, kKilobyte)) continue;
    BuildKilobyteFrame(g_program_frame, kCommandUpdate, kUpdateSubProgram, offset, kilobyte);
    DiscardInput();
    SendEscaped(g_program_frame, sizeof g_program_frame);
    TermPrintf(PickMessage(kMsgProgrammingAddress), offset);
    if (!Acknowledged(kUpdateProgramWaitMicros)) return Fail();
    AddTaskbarProgress(kKilobyte);
  }

  DiscardInput();
  SendEscaped(kEndFrame.data(), kEndFrame.size());
  TermPrintf(PickMessage(kMsgEnd));
  if (!Acknowledged(kUpdateEndWaitMicros)) return Fail();
  EndProgramming();
  TermPrintf(PickMessage(kMsgUpdated), name);
  return true;
}
