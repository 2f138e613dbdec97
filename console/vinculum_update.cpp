// New firmware for the desk's Vinculum USB-host controller, two ways: the
// reflash file FTRFB.FTD written to the root of a USB stick, from which the
// Vinculum reprograms itself when the desk starts with the stick inserted;
// or through the cable, kilobyte by kilobyte in frames of command 0x00 that
// the desk hands on to the Vinculum, then every kilobyte again to verify.
// The desk acknowledges every frame with 80 00 04 7C.
#include "console/vinculum_update.h"

#include "payloads/payloads.h"
#include "shell/service_history.h"
#include "shell/command_session.h"
#include "shell/main_clock.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/prompts.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"
#include "usblink/console_frame.h"
#include "usblink/frame_builder.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"

namespace {

// ---- the stick

// The drive letters the prompt offers; the letter keys' virtual key codes
// are the upper-case letters themselves.
constexpr int kFirstDriveKey = 'D';
constexpr int kLastDriveKey = 'Z';

// The right arrow, or the first of the letters D to Z found held down.
// Neither waits for a release nor serves window messages.
int PollDriveKey() {
  for (;;) {
    if (KeyDown(kKeyRight)) return kKeyRight;
    for (int key = kFirstDriveKey; key <= kLastDriveKey; ++key)
      if (KeyDown(key)) return key;
    AwaitInput();
  }
}

// Writes the reflash file; true only when all of it has reached the stick.
// The desk reprograms its controller from whatever FTRFB.FTD it finds, so a
// file that was not written whole is removed again.
// The step line of a failed write to the stick, with Windows' error, so
// that the record tells the four faults apart that the screen shows alike.
void LogStickFault(const char* what, DWORD error) {
  LogText("%s%s (Windows error %lu)\n", kStickFaultLogPrefix, what,
          static_cast<unsigned long>(error));
}

const char* StickFaultOf(DWORD error) {
  switch (error) {
    case ERROR_WRITE_PROTECT:
      return "write-protected";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "full";
    case ERROR_NOT_READY:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_FILE_NOT_FOUND:
      return "no drive";
    default:
      return "write failed";
  }
}

bool WriteReflashFile(const char* path) {
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    LogStickFault(StickFaultOf(error), error);
    return false;
  }
  DWORD written = 0;
  bool whole = WriteFile(file, kVinculumFile, kVinculumFileSize, &written, NULL);
  if (!whole) {
    const DWORD error = GetLastError();
    LogStickFault(StickFaultOf(error), error);
  } else if (written != kVinculumFileSize) {
    whole = false;
    LogStickFault("write cut short", ERROR_SUCCESS);
  }
  // The operator pulls the stick as soon as the screen says so: the data
  // must be on the stick by then, not in the PC's cache.
  if (whole && !FlushFileBuffers(file)) {
    whole = false;
    const DWORD error = GetLastError();
    LogStickFault(StickFaultOf(error), error);
  }
  if (!CloseHandle(file) && whole) {
    whole = false;
    const DWORD error = GetLastError();
    LogStickFault(StickFaultOf(error), error);
  }
  if (!whole) DeleteFileA(path);
  return whole;
}

// ---- the cable

// Begin (80 00 00 80, five bytes on the wire) and end (80 00 03 7D).
constexpr CodeFrame kBeginFrame = SealedCodeFrame(kCommandVinculum, kVinculumSubBegin);
constexpr CodeFrame kEndFrame = SealedCodeFrame(kCommandVinculum, kVinculumSubEnd);
constexpr uint32_t kKilobyte = kFrameKilobyte;
// Sends of one kilobyte in a row before the update gives up.
constexpr int kKilobyteSends = 5;

const char kVinculumName[] = "Vinculum";

uint8_t g_kilobyte_frame[kKilobyteFrameLength];

// True when the desk's acknowledgement came within the wait.
bool Acknowledged(uint32_t wait_micros) {
  return LinkExpect(kVinculumAck.data(), kVinculumAck.size(), wait_micros);
}

// Set when a kilobyte of the current pass needed more than one send.
bool g_resent = false;

// After a resend, the answer to an earlier send of the same kilobyte may
// still be on its way: the desk numbers nothing, so an acknowledgement that
// came after its 2 s wait would be taken for the answer to the next
// request, and every later wait would read the answer of the request
// before. So the rest of the last send's answer window is waited out, and
// whatever came in it is dropped before anything else is sent.
void DrainAnswerWindow(uint32_t window_start) {
  LinkWait wait = ContinueLinkWait(window_start, kVinculumKilobyteWaitMicros);
  uint8_t spare = 0;
  while (LinkAwaitBytes(&wait) > 0) LinkTakeByte(&spare);
  DiscardInput();
}

// Sends one kilobyte of the ROM image in a frame of the sub-command until
// it is acknowledged, at most kKilobyteSends times; the address line is
// printed once per send. True when acknowledged.
bool SendKilobyte(uint8_t sub_command, uint32_t address, const char* address_message) {
  BuildKilobyteFrame(g_kilobyte_frame, kCommandVinculum, sub_command, address,
                     kVinculumRom + address);
  // Failed sends of this kilobyte; every kilobyte starts again at 0.
  for (int failed = 0; failed < kKilobyteSends; ++failed) {
    SendEscaped(g_kilobyte_frame, sizeof g_kilobyte_frame);
    TermPrintf(PickMessage(address_message), address);
    const uint32_t window_start = Micros();
    if (Acknowledged(kVinculumKilobyteWaitMicros)) {
      if (failed > 0) DrainAnswerWindow(window_start);
      AddTaskbarProgress(kKilobyte);
      return true;
    }
    g_resent = true;
  }
  return false;
}

// One pass over the 64 kilobytes, blank ones included. Nothing that came
// before a pass answers its first request when a resend happened.
bool SendImage(uint8_t sub_command, const char* pass_message, const char* address_message) {
  if (g_resent) DiscardInput();
  g_resent = false;
  TermPrintf(PickMessage(pass_message));
  for (uint32_t address = 0; address < kVinculumRomSize; address += kKilobyte)
    if (!SendKilobyte(sub_command, address, address_message)) return false;
  return true;
}

// Begin, program, verify, end; true when the desk acknowledged all of it.
// The header is in the traffic log already (the session).
bool VinculumTransfer() {
  g_resent = false;
  SendEscaped(kBeginFrame.data(), kBeginFrame.size());
  TermPrintf(PickMessage(kMsgBegin));
  if (!Acknowledged(kVinculumBeginWaitMicros)) return false;
  // Every kilobyte goes out twice: programmed, then verified.
  StartTaskbarProgress(2 * uint64_t{kVinculumRomSize});
  BeginProgramming();
  if (!SendImage(kVinculumSubProgram, kMsgProgrammingFlash, kMsgProgrammingAddress)) return false;
  if (!SendImage(kVinculumSubVerify, kMsgVerifyingFlash, kMsgVerifyingAddress)) return false;
  if (g_resent) DiscardInput();
  SendEscaped(kEndFrame.data(), kEndFrame.size());
  TermPrintf(PickMessage(kMsgEnd));
  return Acknowledged(kVinculumEndWaitMicros);
}

}  // namespace

void VinculumStickUpdate() {
  TermPrintf(PickMessage(kMsgInsertStick));
  const int key = PollDriveKey();
  if (key == kKeyRight) {
    NoteCommandOutcome(CommandOutcome::kCancelled);
    return;
  }
  char path[] = "?:\\FTRFB.FTD";
  path[0] = static_cast<char>(key);
  if (WriteReflashFile(path))
    TermPrintf(PickMessage(kMsgStickInstructions));
  else
    FailCommand(PickMessage(kMsgStickError));
}

void VinculumCableUpdate() {
  if (VinculumTransfer()) {
    EndProgramming();
    TermPrintf(PickMessage(kMsgUpdated), kVinculumName);
  } else {
    FailUpdate("\n...ERROR...\n");
  }
}

void ResetVinculumState() {
  g_resent = false;
}
