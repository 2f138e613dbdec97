// Set MAC Address: the dialog on the main thread, the reader of MAC reports
// on the link thread. The two share the stored MAC text, the count of
// reports still to be compared and the dialog's handle under one small lock,
// which is never held across a call into the dialog: the dialog's thread
// serves those calls, and it may be waiting for the lock itself.
#include "mac/mac_address.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "shell/main_window.h"
#include "shell/terminal.h"
#include "usblink/console_frame.h"
#include "usblink/link_connect.h"
#include "usblink/usb_device.h"

namespace {

constexpr char kIniFile[] = "kx.ini";
constexpr char kIniSection[] = "Kxsfupdt";
constexpr char kIniKey[] = "Mac";
constexpr char kIniDefault[] = "000000";
constexpr size_t kMacTextSize = 8;  // up to 7 characters and the NUL
constexpr int kMacDigits = 6;

// Console frames of the service.
constexpr uint8_t kSetMac = 0x01;
constexpr uint8_t kMacRequest = 0x02;
constexpr uint8_t kMacReport = 0x03;
constexpr uint32_t kReportLength = 9;
constexpr uint32_t kSetMacLength = 9;
// The fixed first half of every address set.
constexpr uint8_t kFixedHalf[3] = {0x00, 0x1F, 0x19};
constexpr DWORD kReadChunkBytes = 256;

// Shown over the dialog when the advanced proposal could not be saved: the
// next run would offer an address that a desk has already taken. The box
// uses the Windows code page, so the texts stay within ASCII.
const char kMsgMacNotSaved[] =
    "La siguiente direccion MAC 00-1F-19-%.6s no se ha podido guardar en kx.ini.\n"
    "Anotela: al reiniciar, el programa propondria otra vez una direccion ya asignada."
    "\0"
    "The next MAC address 00-1F-19-%.6s could not be saved to kx.ini.\n"
    "Note it down: after a restart the program would propose an address already given.";

// Everything below is guarded by g_mac_lock.
std::mutex g_mac_lock;
char g_stored_mac[kMacTextSize] = "000000";
uint8_t g_pending = 0;
// The dialog's handle as its procedure last recorded it; NULL once the
// dialog is closing, after which the thread no longer calls into it.
HWND g_dialog = NULL;
bool g_dialog_closing = true;
// Calls of the thread into the dialog that are under way.
int g_calls_into_dialog = 0;
// A proposal that could not be saved and that the operator has not been
// shown yet.
bool g_unsaved = false;
char g_unsaved_text[kMacTextSize] = "";

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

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

// The save failed: the dialog's thread tells the operator.
void ReportUnsaved() {
  HWND dialog;
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    std::memcpy(g_unsaved_text, g_stored_mac, kMacTextSize);
    g_unsaved = true;
    dialog = g_dialog;
  }
  if (dialog != NULL) PostMessageA(dialog, kMacNotSavedMessage, 0, 0);
}

// Shows a proposal not saved, if there is one, in a box owned by `owner`.
void ShowUnsaved(HWND owner) {
  char text[kMacTextSize];
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    if (!g_unsaved) return;
    g_unsaved = false;
    std::memcpy(text, g_unsaved_text, kMacTextSize);
  }
  char message[256];
  std::snprintf(message, sizeof message, PickMessage(kMsgMacNotSaved), text);
  MessageBoxA(owner, message, "Error", MB_OK | MB_ICONERROR);
}

void OnMacReport(const uint8_t* frame) {
  char first[16];
  char second[16];
  std::snprintf(first, sizeof first, "%02X-%02X-%02X-", frame[2], frame[3], frame[4]);
  std::snprintf(second, sizeof second, "%02X%02X%02X", frame[5], frame[6], frame[7]);
  SetItemFromThread(kIdMacReportedFirst, first);
  SetItemFromThread(kIdMacReportedSecond, second);
  bool confirmed = false;
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    if (g_pending == 0) return;
    confirmed = std::strncmp(g_stored_mac, second, kMacDigits) == 0;
    --g_pending;
  }
  if (!confirmed) return;
  const bool saved = AdvanceMacSetting();
  char proposal[kMacTextSize];
  StoredMacText(proposal);
  SetItemFromThread(kIdMacNew, proposal);
  if (!saved) ReportUnsaved();
}

void SendMacRequest() {
  uint8_t request[3] = {kFrameStart, kMacRequest, 0};
  request[2] = Checksum8(request, 2);
  SendEscaped(request, sizeof request);
}

// OK: the six digits of item 204 go to the desk; the count is armed when
// they are the proposal.
void SendNewMac(HWND dialog) {
  char text[kMacTextSize];
  GetDlgItemTextA(dialog, kIdMacNew, text, sizeof text);
  for (int i = 0; i < kMacDigits; ++i) {
    if (!IsHexDigit(text[i])) return;  // no message; the dialog stays as it is
    if (text[i] >= 'a' && text[i] <= 'f') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  SetDlgItemTextA(dialog, kIdMacNew, text);
  uint8_t frame[kSetMacLength] = {kFrameStart, kSetMac, kFixedHalf[0], kFixedHalf[1],
                                  kFixedHalf[2]};
  for (int i = 0; i < 3; ++i) frame[5 + i] = HexPairToByte(text[2 * i], text[2 * i + 1]);
  frame[8] = Checksum8(frame, 8);
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    g_pending = std::strncmp(text, g_stored_mac, kMacDigits) == 0 ? kMacConfirmReports : 0;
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

}  // namespace

void ReadMacSetting() {
  char text[kMacTextSize];
  GetPrivateProfileStringA(kIniSection, kIniKey, kIniDefault, text, sizeof text, kIniFile);
  std::lock_guard<std::mutex> lock(g_mac_lock);
  std::memcpy(g_stored_mac, text, kMacTextSize);
  g_stored_mac[kMacTextSize - 1] = 0;
}

bool AdvanceMacSetting() {
  char text[kMacTextSize];
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    for (int i = kMacDigits - 1; i >= 0; --i) {
      g_stored_mac[i] = NextHexDigit(g_stored_mac[i]);
      if (g_stored_mac[i] != '0') break;  // no carry
    }
    std::memcpy(text, g_stored_mac, kMacTextSize);
  }
  return WritePrivateProfileStringA(kIniSection, kIniKey, text, kIniFile) != FALSE;
}

void StoredMacText(char out[8]) {
  std::lock_guard<std::mutex> lock(g_mac_lock);
  std::memcpy(out, g_stored_mac, kMacTextSize);
}

uint8_t PendingMacConfirmations() {
  std::lock_guard<std::mutex> lock(g_mac_lock);
  return g_pending;
}

void ResetMacState() {
  std::lock_guard<std::mutex> lock(g_mac_lock);
  std::memcpy(g_stored_mac, kIniDefault, sizeof kIniDefault);
  g_pending = 0;
  g_dialog = NULL;
  g_dialog_closing = true;
  g_calls_into_dialog = 0;
  g_unsaved = false;
  g_unsaved_text[0] = 0;
}

INT_PTR CALLBACK MacDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    if (!g_dialog_closing) g_dialog = dialog;
  }
  switch (message) {
    case WM_INITDIALOG: {
      char fixed[16];
      std::snprintf(fixed, sizeof fixed, "%02X-%02X-%02X-", kFixedHalf[0], kFixedHalf[1],
                    kFixedHalf[2]);
      SetDlgItemTextA(dialog, kIdMacFixedHalf, fixed);
      SetTimer(dialog, kMacTimerId, kMacRequestMillis, NULL);
      ReadMacSetting();
      char proposal[kMacTextSize];
      StoredMacText(proposal);
      SetDlgItemTextA(dialog, kIdMacNew, proposal);
      return TRUE;
    }
    case WM_TIMER:
      SendMacRequest();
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
    case kMacNotSavedMessage:
      ShowUnsaved(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

DWORD WINAPI MacReceiveThread(LPVOID parameter) {
  BeginLinkThread(parameter);
  FrameReassembly frame;
  ResetFrameReassembly(&frame);
  uint8_t chunk[kReadChunkBytes];
  HANDLE pipe = INVALID_HANDLE_VALUE;
  while (!LinkThreadStopping()) {
    pipe = g_read_pipe;
    if (pipe == INVALID_HANDLE_VALUE) {
      Sleep(1);  // waiting for UsbOpen, or for the stop after a failed read
      continue;
    }
    DWORD got = 0;
    const BOOL ok = ReadFile(pipe, chunk, sizeof chunk, &got, NULL);
    if (LinkThreadStopping()) break;
    if (!ok) {
      // Close the pipes this read failed on, not a newer pair.
      if (g_read_pipe == pipe) UsbClose();
      continue;
    }
    if (got == 0) {
      Sleep(1);  // a read that brought nothing: a tick before the next
      continue;
    }
    for (DWORD i = 0; i < got; ++i) {
      ReassembleByte(&frame, chunk[i]);
      if (frame.length != kReportLength) continue;
      if (frame.bytes[1] == kMacReport && frame.bytes[8] == Checksum8(frame.bytes, 8))
        OnMacReport(frame.bytes);
      ResetFrameReassembly(&frame);  // any other frame is dropped
    }
  }
  LinkThreadLeaving(pipe);
  return 0;
}

void MacAddressCommand() {
  {
    std::lock_guard<std::mutex> lock(g_mac_lock);
    g_dialog = NULL;
    g_dialog_closing = false;
    g_pending = 0;
    g_unsaved = false;
  }
  if (LinkConnect(MacReceiveThread)) {
    DialogBoxParamA(g_instance, "MacDialog", g_main_window, MacDialogProc, 0);
    {
      std::lock_guard<std::mutex> lock(g_mac_lock);
      g_dialog_closing = true;
      g_dialog = NULL;
    }
  }
  LinkDisconnect();
  // A failed save that the dialog could no longer show is shown now.
  ShowUnsaved(g_main_window);
}
