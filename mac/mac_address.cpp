// Set MAC Address: the dialog on the main thread, the reader of MAC reports
// on the link thread. The two share the address awaiting confirmation, the
// count of reports still to be compared, the last reported address and the
// dialog's handle under one small lock, which is never held across a call
// into the dialog: the dialog's thread serves those calls, and it may be
// waiting for the lock itself.
//
// An address is reserved before it goes out (mac/mac_store.h): the
// proposal moves on and is saved, and the ledger gets its line, before the
// set frame is sent. The reports only confirm the set for the operator.
// One program at a time on a PC runs the dialog (a named mutex).
#include "mac/mac_address.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "mac/mac_frames.h"
#include "mac/mac_store.h"
#include "shell/service_history.h"
#include "shell/desk_choice.h"
#include "shell/hex_text.h"
#include "shell/key_gate.h"
#include "shell/command_session.h"
#include "shell/machine_folder.h"
#include "shell/messages.h"
#include "shell/window_state.h"
#include "shell/terminal.h"
#include "usblink/console_frame.h"
#include "usblink/frame_builder.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"

namespace {

constexpr size_t kReportedTextSize = 16;  // "00-1F-19-001234" and the NUL
constexpr char kUnknownAddress[] = "unknown";

// An address typed by hand that the ledger holds: the operator decides.
// Set MAC Address speaks English.
const char kMsgMacTypedGiven[] =
    "%s%.6s was already given on %s.\n"
    "Send it again?";
// Where the per-machine folder could not be found.
const char kUnknownFolder[] = "C:\\ProgramData\\Kxsfupdt";

// Everything below is guarded by g_mac_lock.
std::mutex g_mac_lock;
uint8_t g_pending = 0;
// The address that the pending reports are compared with.
char g_awaiting[kMacTextSize] = "";
// A hand-typed address sent: the count is not armed for it, but the
// ledger's "confirmed" line is due once a report shows the desk took it.
char g_typed_awaiting[kMacTextSize] = "";
// The proposal as the program last put it into item 204.
char g_shown_proposal[kMacTextSize] = "";
// The desk's address as its last report gave it, "unknown" before one.
char g_reported[kReportedTextSize] = "unknown";
// The dialog's handle as its procedure last recorded it; NULL once the
// dialog is closing, after which the thread no longer calls into it.
HWND g_dialog = NULL;
bool g_dialog_closing = true;
// Calls of the thread into the dialog that are under way.
int g_calls_into_dialog = 0;

// What the dialog and the reader share, as before a dialog (no address
// awaited, none reported, no dialog); g_mac_lock is held.
void ForgetDialogShare(bool closing) {
  g_pending = 0;
  g_awaiting[0] = 0;
  g_typed_awaiting[0] = 0;
  g_shown_proposal[0] = 0;
  std::snprintf(g_reported, sizeof g_reported, "%s", kUnknownAddress);
  g_dialog = NULL;
  g_dialog_closing = closing;
}

// The MAC service's one-per-PC mutex while Set MAC Address runs.
HANDLE g_mac_service = NULL;

// Sets an item from the receive thread. The lock only guards the handle;
// the call itself runs without it.
void SetItemFromThread(int id, const char* text) {
  HWND dialog;
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    dialog = g_dialog;
    if (dialog == NULL) return;
    ++g_calls_into_dialog;
  }
  SetDlgItemTextA(dialog, id, text);
  std::lock_guard<std::mutex> lock(g_mac_lock);
  --g_calls_into_dialog;
}

void OnMacReport(const uint8_t* frame) {
  char first[16];
  char second[16];
  std::snprintf(first, sizeof first, "%02X-%02X-%02X-", frame[2], frame[3], frame[4]);
  std::snprintf(second, sizeof second, "%02X%02X%02X", frame[5], frame[6], frame[7]);
  SetItemFromThread(kIdMacReportedFirst, first);
  SetItemFromThread(kIdMacReportedSecond, second);
  char confirmed[kMacTextSize];
  bool typed_confirmed = false;
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    std::snprintf(g_reported, sizeof g_reported, "%02X-%02X-%02X-%02X%02X%02X", frame[2], frame[3],
                  frame[4], frame[5], frame[6], frame[7]);
    if (g_typed_awaiting[0] != 0 && std::strncmp(g_typed_awaiting, second, kMacDigits) == 0) {
      std::memcpy(confirmed, g_typed_awaiting, kMacTextSize);
      g_typed_awaiting[0] = 0;  // confirmed once
      typed_confirmed = true;
    }
  }
  if (typed_confirmed) {
    RecordConfirmedMac(confirmed);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    if (g_pending == 0) return;
    --g_pending;
    if (g_awaiting[0] == 0 || std::strncmp(g_awaiting, second, kMacDigits) != 0) return;
    std::memcpy(confirmed, g_awaiting, kMacTextSize);
    g_awaiting[0] = 0;  // confirmed once; later reports add nothing
  }
  RecordConfirmedMac(confirmed);
  // The next proposal is put up by the dialog itself: item 204 and what
  // OK compares it with change together, never between OK's reading of the
  // item and its reading of the proposal shown.
  std::lock_guard<std::mutex> lock(g_mac_lock);
  if (g_dialog != NULL) PostMessageA(g_dialog, kMacShowProposalMessage, 0, 0);
}

void SendMacRequest() {
  uint8_t request[kMacRequestLength];
  FrameWriter writer = StartConsoleFrame(request, kMacRequest);
  SendEscaped(request, SealWithChecksum8(&writer));
}

// The box that says why an address was not sent, over the dialog.
void ShowNotReserved(HWND dialog, const char* digits) {
  char folder[MAX_PATH];
  if (!MachineFolder(folder, sizeof folder))
    std::snprintf(folder, sizeof folder, "%s", kUnknownFolder);
  char message[1024];
  std::snprintf(message, sizeof message, PickMessage(kMsgMacNotReserved), kMacFixedHalfText, digits,
                folder);
  // And how to put the folder right for every user.
  char repair[512];
  std::snprintf(repair, sizeof repair, PickMessage(kMsgMachineFolderRepair), folder);
  const size_t used = std::strlen(message);
  std::snprintf(message + used, sizeof message - used, "\n%s", repair);
  MessageBoxA(dialog, message, "Error", MB_OK | MB_ICONERROR);
}

// Whether the box of few addresses left was shown in this opening of the
// dialog (the dialog's thread alone).
bool g_low_block_told = false;

// The block file's path for the box that refuses it.
void BlockFilePath(char* path, size_t size) {
  if (!MachineFilePath(kMacBlockName, path, size))
    std::snprintf(path, size, "%s\\%s", kUnknownFolder, kMacBlockName);
}

// The box that says the block is used up, with its own numbers.
void ShowBlockUsedUp(HWND dialog, const MacBlock& block) {
  char message[256];
  std::snprintf(message, sizeof message, PickMessage(kMsgMacBlockUsedUp), block.first, block.last);
  MessageBoxA(dialog, message, "MAC Address", MB_OK | MB_ICONERROR);
}

void ShowBlockMalformed(HWND dialog) {
  char path[MAX_PATH];
  BlockFilePath(path, sizeof path);
  char message[768];
  std::snprintf(message, sizeof message, PickMessage(kMsgMacBlockMalformed), path);
  MessageBoxA(dialog, message, "Error", MB_OK | MB_ICONERROR);
}

// True when the block allows no address at all: its box is shown.
bool RefusedByBlock(HWND dialog) {
  const MacBlock block = CurrentMacBlock();
  if (block.state == MacBlockState::kMalformed) {
    ShowBlockMalformed(dialog);
    return true;
  }
  if (block.state == MacBlockState::kUsedUp) {
    ShowBlockUsedUp(dialog, block);
    return true;
  }
  return false;
}

// After a new proposal: what the block has to say of it. The box of few
// left comes once per opening, when 1 % of the block or less is left.
void TellOfBlock(HWND dialog, const char* proposal) {
  const MacBlock block = CurrentMacBlock();
  if (block.state != MacBlockState::kBlock) {
    RefusedByBlock(dialog);
    return;
  }
  const uint64_t size = static_cast<uint64_t>(block.last) - block.first + 1;
  if (g_low_block_told || static_cast<uint64_t>(block.left) * 100 > size) return;
  g_low_block_told = true;
  char message[384];
  std::snprintf(message, sizeof message, PickMessage(kMsgMacBlockLow), block.left, block.first,
                block.last, proposal);
  MessageBoxA(dialog, message, "MAC Address", MB_OK | MB_ICONWARNING);
}

// Puts the proposal into item 204.
void ShowProposal(HWND dialog) {
  char proposal[kMacTextSize];
  StoredMacText(proposal);
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    std::memcpy(g_shown_proposal, proposal, kMacTextSize);
  }
  SetDlgItemTextA(dialog, kIdMacNew, proposal);
}

// OK: the six digits of item 204 are reserved and then go to the desk. The
// records are read again first: what the dialog showed when it opened may
// have been given since, or may have been read from records that could not
// all be read then. The count is armed for the proposal, and for the
// address this dialog sent before and still awaits.
void SendNewMac(HWND dialog) {
  char text[kMacTextSize];
  GetDlgItemTextA(dialog, kIdMacNew, text, sizeof text);
  for (int i = 0; i < kMacDigits; ++i) {
    if (HexDigitValue(text[i]) < 0) {
      // No message, the dialog stays as it is; unless the block (as last
      // read) allows nothing, which left item 204 empty: then its box.
      RefusedByBlock(dialog);
      return;
    }
    if (text[i] >= 'a' && text[i] <= 'f') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  SetDlgItemTextA(dialog, kIdMacNew, text);
  ReadMacSetting();
  // A block that allows nothing refuses even a typed address.
  if (RefusedByBlock(dialog)) {
    ShowProposal(dialog);
    return;
  }
  char proposal[kMacTextSize];
  StoredMacText(proposal);
  char before[kReportedTextSize];
  bool resent;
  bool stale;
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    std::memcpy(before, g_reported, sizeof before);
    resent = g_awaiting[0] != 0 && std::strncmp(text, g_awaiting, kMacDigits) == 0;
    stale = !resent && std::strncmp(text, g_shown_proposal, kMacDigits) == 0 &&
            std::strncmp(text, proposal, kMacDigits) != 0;
  }
  if (stale) {
    // The program proposed it, and it turns out to be given: the next free
    // one is proposed instead, and the operator decides again.
    ShowProposal(dialog);
    char message[512];
    std::snprintf(message, sizeof message, PickMessage(kMsgMacGivenBefore), kMacFixedHalfText,
                  text);
    MessageBoxA(dialog, message, "MAC Address", MB_OK | MB_ICONWARNING);
    return;
  }
  const bool armed = resent || std::strncmp(text, proposal, kMacDigits) == 0;
  const MacBlock block = CurrentMacBlock();
  uint32_t typed = 0;
  ParseHexDigits(text, kMacDigits, &typed);
  if (!armed && block.state == MacBlockState::kBlock &&
      (typed < block.first || typed > block.last)) {
    // Typed by hand outside the station's block: No, the default, sends nothing.
    char message[384];
    std::snprintf(message, sizeof message, PickMessage(kMsgMacOutsideBlock), kMacFixedHalfText,
                  text, block.first, block.last);
    if (MessageBoxA(dialog, message, "MAC Address", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) !=
        IDYES)
      return;
  }
  char when[kLedgerWhenSize];
  if (!armed && LedgerGivenAt(text, when)) {
    // Typed by hand and on record: No, the default, sends nothing.
    char message[256];
    std::snprintf(message, sizeof message, kMsgMacTypedGiven, kMacFixedHalfText, text, when);
    if (MessageBoxA(dialog, message, "MAC Address", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) !=
        IDYES)
      return;
  }
  if (!ReserveMacAddress(text, before, resent, ChosenDeskInstance())) {
    ShowNotReserved(dialog, text);
    return;
  }
  uint8_t frame[kSetMacLength];
  FrameWriter writer = StartConsoleFrame(frame, kSetMac);
  PutBytes(&writer, kMacFixedHalf, sizeof kMacFixedHalf);
  for (int i = 0; i < 3; ++i) {
    uint32_t byte = 0;
    ParseHexDigits(text + 2 * i, 2, &byte);
    PutByte(&writer, static_cast<uint8_t>(byte));
  }
  SealWithChecksum8(&writer);
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    g_pending = armed ? kMacConfirmReports : 0;
    if (armed) std::memcpy(g_awaiting, text, kMacTextSize);
    if (armed)
      g_typed_awaiting[0] = 0;
    else
      std::memcpy(g_typed_awaiting, text, kMacTextSize);
  }
  char given[32];
  std::snprintf(given, sizeof given, "MAC %s%.6s", kMacFixedHalfText, text);
  NoteCommandSent(given);
  NoteCommandOutcome(CommandOutcome::kSucceeded);
  SendEscaped(frame, sizeof frame);
}

// Exit, Escape and the close box. The dialog ends only once no call of the
// thread into it is under way (the thread makes no new one after this); a
// call still waiting is served by the dialog's loop before the retry.
void CloseMacDialog(HWND dialog) {
  bool busy;
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    g_dialog_closing = true;
    g_dialog = NULL;
    busy = g_calls_into_dialog > 0;
  }
  if (busy) {
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  KillTimer(dialog, kMacTimerId);
  EndDialog(dialog, IDCANCEL);
}

// The frame that the reader is rebuilding (the link thread's alone).
FrameReassembly g_report_frame;

}  // namespace

bool TakeMacChunk(const uint8_t* bytes, uint32_t count, uint32_t) {
  for (uint32_t i = 0; i < count; ++i) {
    ReassembleByte(&g_report_frame, bytes[i]);
    if (g_report_frame.length != kReportLength) continue;
    if (g_report_frame.bytes[1] == kMacReport &&
        g_report_frame.bytes[8] == Checksum8(g_report_frame.bytes, 8))
      OnMacReport(g_report_frame.bytes);
    ResetFrameReassembly(&g_report_frame);  // any other frame is dropped
  }
  return true;
}

namespace {

// Reads as much as a chunk holds, whatever the receive ring's room.
constexpr LinkReader kMacReportReader = {nullptr, TakeMacChunk};

}  // namespace

uint8_t PendingMacConfirmations() {
  std::lock_guard<std::mutex> lock(g_mac_lock);
  return g_pending;
}

void ResetMacState() {
  ResetMacStore();
  ResetFrameReassembly(&g_report_frame);
  g_mac_service = NULL;  // a handle of an earlier run is that run's own
  std::lock_guard<std::mutex> lock(g_mac_lock);
  ForgetDialogShare(true);
  g_calls_into_dialog = 0;
  g_low_block_told = false;
}

INT_PTR CALLBACK MacDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    if (!g_dialog_closing) g_dialog = dialog;
  }
  switch (message) {
    case WM_INITDIALOG: {
      SetDlgItemTextA(dialog, kIdMacFixedHalf, kMacFixedHalfText);
      SetTimer(dialog, kMacTimerId, kMacRequestMillis, NULL);
      ReadMacSetting();
      ShowProposal(dialog);
      // The block's boxes once the dialog is up.
      g_low_block_told = false;
      PostMessageA(dialog, kMacBlockNoticeMessage, 0, 0);
      return TRUE;
    }
    case WM_TIMER:
      if (NoteDialogModalLoopMessage(dialog, message, wparam)) return TRUE;
      SendMacRequest();
      return TRUE;
    case WM_ENABLE:
      NoteDialogModalLoopMessage(dialog, message, wparam);
      return FALSE;
    case kMacShowProposalMessage: {
      ShowProposal(dialog);
      char proposal[kMacTextSize];
      StoredMacText(proposal);
      TellOfBlock(dialog, proposal);
      return TRUE;
    }
    case kMacBlockNoticeMessage: {
      char proposal[kMacTextSize];
      StoredMacText(proposal);
      TellOfBlock(dialog, proposal);
      return TRUE;
    }
    case WM_COMMAND:
      // The whole parameter: a notification in its upper half (the edit's
      // changes) is no command.
      // ENTER that closed one of the dialog's own boxes, still held, repeats
      // into the dialog as its default button: it was the box's answer.
      if (wparam == IDOK && KeyHeldOverFromModalLoop(VK_RETURN)) return TRUE;
      if (wparam == IDOK) {
        SendNewMac(dialog);
        return TRUE;
      }
      if (wparam == IDCANCEL) {
        CloseMacDialog(dialog);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

DWORD WINAPI MacReceiveThread(LPVOID parameter) {
  ResetFrameReassembly(&g_report_frame);
  return RunLinkReader(parameter, kMacReportReader);
}

bool TakeMacService() {
  // One Set MAC Address at a time on this PC, whichever program and user
  // runs it: a second one would propose the same address.
  HANDLE service = CreateMutexA(NULL, FALSE, kMacServiceMutex);
  if (service == NULL || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (service != NULL) CloseHandle(service);
    MessageBoxA(g_main_window, PickMessage(kMsgMacServiceBusy), "Error", MB_OK | MB_ICONWARNING);
    return false;
  }
  g_mac_service = service;
  std::lock_guard<std::mutex> lock(g_mac_lock);
  ForgetDialogShare(false);
  return true;
}

void ReleaseMacService() {
  if (g_mac_service != NULL) CloseHandle(g_mac_service);
  g_mac_service = NULL;
}

void MacAddressCommand() {
  // Closed without an address sent, the command was cancelled.
  NoteCommandOutcome(CommandOutcome::kCancelled);
  DialogBoxParamA(g_instance, "MacDialog", g_main_window, MacDialogProc, 0);
  std::lock_guard<std::mutex> lock(g_mac_lock);
  g_dialog_closing = true;
  g_dialog = NULL;
}
