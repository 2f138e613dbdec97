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
#include "shell/desk_choice.h"
#include "shell/hex_text.h"
#include "shell/command_session.h"
#include "shell/machine_folder.h"
#include "shell/main_window.h"
#include "shell/terminal.h"
#include "usblink/console_frame.h"
#include "usblink/frame_builder.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

constexpr size_t kReportedTextSize = 16;  // "00-1F-19-001234" and the NUL
constexpr char kUnknownAddress[] = "unknown";

// Message boxes over the dialog or the main window use the Windows code
// page, so their texts stay within ASCII.
const char kMsgMacNotReserved[] =
    "La direccion MAC %s%.6s NO se ha enviado: no se ha podido anotar ni en kx.ini "
    "(carpeta de Windows) ni en la carpeta %s.\n"
    "Sin esa nota se podria dar la misma direccion a otra consola. Compruebe que se "
    "puede escribir en esa carpeta y pulse OK de nuevo."
    "\0"
    "The MAC address %s%.6s was NOT sent: it could be recorded neither in kx.ini "
    "(Windows folder) nor in the folder %s.\n"
    "Without that record another console could be given the same address. Check that the "
    "folder can be written and press OK again.";
const char kMsgMacServiceBusy[] =
    "Set MAC Address ya esta abierto en otro Kxsfupdt de este PC (o no se puede comprobar).\n"
    "Cierrelo alli primero: dos a la vez podrian dar la misma direccion a dos consolas."
    "\0"
    "Set MAC Address is already open in another Kxsfupdt on this PC (or that cannot be "
    "checked).\n"
    "Close it there first: two at once could give one address to two consoles.";
const char kMsgMacGivenBefore[] =
    "%s%.6s ya se habia dado antes (lo dicen las notas de este PC) y NO se ha enviado.\n"
    "Ahora se propone la siguiente direccion libre: pulse OK para enviarla."
    "\0"
    "%s%.6s was given before (the records of this PC say so) and was NOT sent.\n"
    "The next free address is proposed now: press OK to send it.";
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
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    std::snprintf(g_reported, sizeof g_reported, "%02X-%02X-%02X-%02X%02X%02X", frame[2], frame[3],
                  frame[4], frame[5], frame[6], frame[7]);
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
  char message[768];
  std::snprintf(message, sizeof message, PickMessage(kMsgMacNotReserved), kMacFixedHalfText, digits,
                folder);
  MessageBoxA(dialog, message, "Error", MB_OK | MB_ICONERROR);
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
    if (HexDigitValue(text[i]) < 0) return;  // no message; the dialog stays as it is
    if (text[i] >= 'a' && text[i] <= 'f') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  SetDlgItemTextA(dialog, kIdMacNew, text);
  ReadMacSetting();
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
  }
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
  std::lock_guard<std::mutex> lock(g_mac_lock);
  g_pending = 0;
  g_awaiting[0] = 0;
  g_shown_proposal[0] = 0;
  std::snprintf(g_reported, sizeof g_reported, "%s", kUnknownAddress);
  g_dialog = NULL;
  g_dialog_closing = true;
  g_calls_into_dialog = 0;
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
      return TRUE;
    }
    case WM_TIMER:
      SendMacRequest();
      return TRUE;
    case kMacShowProposalMessage:
      ShowProposal(dialog);
      return TRUE;
    case WM_COMMAND:
      // The whole parameter: a notification in its upper half (the edit's
      // changes) is no command.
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

void MacAddressCommand() {
  // One Set MAC Address at a time on this PC, whichever program and user
  // runs it: a second one would propose the same address.
  HANDLE service = CreateMutexA(NULL, FALSE, kMacServiceMutex);
  if (service == NULL || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (service != NULL) CloseHandle(service);
    MessageBoxA(g_main_window, PickMessage(kMsgMacServiceBusy), "Error", MB_OK | MB_ICONWARNING);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    g_dialog = NULL;
    g_dialog_closing = false;
    g_pending = 0;
    g_awaiting[0] = 0;
    g_shown_proposal[0] = 0;
    std::snprintf(g_reported, sizeof g_reported, "%s", kUnknownAddress);
  }
  if (ConnectCommand(MacReceiveThread)) {
    DialogBoxParamA(g_instance, "MacDialog", g_main_window, MacDialogProc, 0);
    {
      std::lock_guard<std::mutex> lock(g_mac_lock);
      g_dialog_closing = true;
      g_dialog = NULL;
    }
  }
  DisconnectCommand(Farewell::kSayDisconnecting);
  CloseHandle(service);
}
