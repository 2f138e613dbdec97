// The Vexpod's boot program speaks a plain echo dialogue at 9600 bit/s:
// 00 bytes until one comes back, 55 answered by AA (it erases its flash
// first), the boot record's size high byte first, then the record itself,
// every byte echoed. It then runs the record, a loader that takes the image
// with the update packets of function 0x2 at bus address 14: begin
// 80 2E 00 2E, rows 80 2E 02 <address, 4 bytes big-endian> <64 bytes> cs, end
// 80 2E 03 31, each answered by the ACK 80 0E 04 12. It needs no erase.
#include "kxlink/vexpod_update.h"

#include "bootprog/boot_program.h"
#include "kxlink/bridge.h"
#include "kxlink/peripheral_boot_update.h"
#include "kxlink/update_sequence.h"
#include "kxlink/peripheral_update.h"
#include "payloads/payloads.h"
#include "shell/command_session.h"
#include "shell/fatal_error.h"
#include "shell/main_clock.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/prompts.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"

namespace {

constexpr uint32_t kBootRate = 9600;  // bit/s of the boot program
constexpr uint8_t kLoaderAddress = 0x0E;
constexpr uint32_t kSyncPauseMicros = 20000;        // between a 00 and its listen
constexpr uint32_t kSyncRequestPauseMicros = 1000;  // before the 55
constexpr uint32_t kSyncReplyMicros = 2000000;      // the boot program erases its flash meanwhile
constexpr uint32_t kEchoMicros = 20000;
constexpr uint32_t kLoaderStartMicros = 20000;  // after switching to 250 000 bit/s

// The loader takes 64-byte rows and needs no erase.
constexpr UpdateTarget kLoader = {
    .address = kLoaderAddress,
    .row = 64,
    .erase_blocks = 0,
    .skipped_block = kNoSkippedBlock,
    .begin_window_micros = 20000,
    .erase_window_micros = 0,
    .row_window_micros = 260000,
    .end_window_micros = 20000,
};

// Labels of the failed step, printed inside "...ERROR %s...".
constexpr const char* kBadSyncReply = "Response to 0x55 different of 0xaa";
constexpr const char* kBootSizeFailed = "BOOT SIZE";
constexpr const char* kBootDataFailed = "BOOT DATA";
constexpr const char* kBeginFailed = "UPDATATEmKXLcOMIENZO";
constexpr const char* kRowFailed = "UPDATATEmKXLpROGRAMARxBYTES";
constexpr const char* kEndFailed = "UPDATATEmKXLfIN";

// Sends one byte to the boot program; true when it comes back within the
// echo time.
bool Echoed(uint8_t value) {
  QueueBootByte(value, kBootByteSingle);
  return BusReadByteWait(kEchoMicros) == value;
}

// Stage 1: hands the boot record to the boot program. Returns the label of
// the failed step, or nullptr.
const char* SendBootRecord(const uint8_t* boot_record, uint16_t boot_size) {
  BridgeSetBaud(kBootRate);
  TermPrintf("Bit-Rate-Adjustment...\n");
  if (!BootSynchronise(BusBootPort(), kSyncPauseMicros, kReadByteWindowMicros))
    return kBootNoSyncDiagnostic;

  DelayMicros(kSyncRequestPauseMicros);
  BeginProgramming();  // the boot program erases its flash on the 55
  QueueBootByte(kBootStart, kBootByteSingle);
  TermPrintf(PickMessage(kMsgDeletingFlash));
  if (BusReadByteWait(kSyncReplyMicros) != kVexpodSyncReply) return kBadSyncReply;

  TermPrintf("Sending boot record...\n");
  if (!Echoed(static_cast<uint8_t>(boot_size >> 8))) return kBootSizeFailed;
  if (!Echoed(static_cast<uint8_t>(boot_size))) return kBootSizeFailed;
  for (uint32_t i = 0; i < boot_size; ++i) {
    if (!Echoed(boot_record[i])) return kBootDataFailed;
    AddTaskbarProgress(1);
  }
  return nullptr;
}

// Stage 2: the image through the loader. Returns the label of the failed
// step, or nullptr.
const char* ProgramImage(const uint8_t* image, uint16_t image_size) {
  switch (RunUpdateSequence(kLoader, image, image_size)) {
    case kUpdateDone:
      return nullptr;
    case kUpdateBeginFailed:
      return kBeginFailed;
    case kUpdateRowFailed:
      return kRowFailed;
    case kUpdateRowTooLong:  // a 64-byte row always fits; as for every packet, the program ends
      FatalError(kMsgPacketCorrupt);
    case kUpdateEraseFailed:  // the loader is sent no erase
    case kUpdateEndFailed:
      break;
  }
  return kEndFailed;
}

}  // namespace

void UpdateVexpod(const char* name, const uint8_t* boot_record, uint16_t boot_size,
                  const uint8_t* image, uint16_t image_size) {
  TermPrintf(PickMessage(kMsgPushEnterContinue));
  WaitKey(kKeyEnter, -1);
  TermPrintf(PickMessage(kMsgUpdating), name);

  // The bar: the boot record's bytes echoed, then the image's rows.
  StartTaskbarProgress(boot_size + SequenceRowBytes(kLoader, image, image_size));
  const char* failed = SendBootRecord(boot_record, boot_size);
  if (failed == nullptr) {
    BridgeSetBaud(kBusRate);
    DelayMicros(kLoaderStartMicros);
    TermPrintf(PickMessage(kMsgProgrammingFlash));
    failed = ProgramImage(image, image_size);
  }
  if (failed == nullptr) {
    EndProgramming();
    TermPrintf(PickMessage(kMsgUpdated), name);
    TermPrintf(PickMessage(kMsgPeripheralRemoveJumpers));
  } else {
    FailUpdate("...ERROR %s...", failed);
  }
  TermPrintf("\n");
}

void UpdateVexpodCommand() {
  TermPrintf(PickMessage(kMsgVexpodJumper), kProductName);
  UpdateVexpod("Vexpod", kVexpodBoot, kVexpodBootSize, kVexpodImage, kVexpodImageSize);
}
