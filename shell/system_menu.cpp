// The program's items in the system menu. They work while a command runs:
// the commands' key waits dispatch WM_SYSCOMMAND, and none of the items
// touches the screen, the cursor or the keys.
#include "shell/system_menu.h"

#include <cstdio>

#include "shell/about_box.h"
#include "shell/display_scale.h"
#include "shell/key_gate.h"
#include "shell/machine_folder.h"
#include "shell/screen_text.h"
#include "shell/service_history.h"

void AddSystemMenuItems(HWND hwnd) {
  // FALSE returns the window's own copy of the menu, ready to be changed; TRUE would restore the
  // default menu instead.
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  if (!menu) return;
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  // The text after the tab only displays the shortcut; the key itself is served under WM_KEYDOWN
  // in ServeExtraMessage.
  AppendMenuA(menu, MF_STRING, kSysCopyScreenText, "&Copy screen text\tCtrl+Ins");
  AppendMenuA(menu, MF_STRING, kSysOpenRecordsFolder, "Open &records folder");
  AppendMenuA(menu, MF_STRING, kSysShowHistory, "Show service &history");
  AppendMenuA(menu, MF_STRING, kSysAbout, "&About Kxsfupdt");
}

// Asks for the folder first and reports either failure in a box, so the caller gets no result to
// check.
void OpenRecordsFolder(HWND hwnd) {
  char folder[MAX_PATH];
  if (!MachineFolder(folder, sizeof folder)) {
    MessageBoxA(hwnd, "The records folder can neither be found nor made.", "Open records folder",
                MB_OK | MB_ICONERROR);
    return;
  }
  // ShellExecute reports success with a value above 32.
  HINSTANCE result = ShellExecuteA(hwnd, "open", folder, nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) > 32) return;
  char text[MAX_PATH + 64];
  std::snprintf(text, sizeof text, "Explorer could not open %s.", folder);
  MessageBoxA(hwnd, text, "Open records folder", MB_OK | MB_ICONERROR);
}

void ShowServiceHistory(HWND hwnd) {
  char path[MAX_PATH];
  if (!MachineFilePath(kServiceHistoryName, path, sizeof path)) {
    MessageBoxA(hwnd, "The records folder can neither be found nor made.", "Service history",
                MB_OK | MB_ICONERROR);
    return;
  }
  // Checked before starting Notepad, which would otherwise offer to create the missing file
  // itself.
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    char text[MAX_PATH + 128];
    std::snprintf(text, sizeof text,
                  "No command has been noted yet: %s is written when a menu command ends.", path);
    MessageBoxA(hwnd, text, "Service history", MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Notepad takes the path quoted, blanks and all.
  char quoted[MAX_PATH + 2];
  // The two extra bytes hold the quotes; the NUL is already counted in MAX_PATH.
  std::snprintf(quoted, sizeof quoted, "\"%s\"", path);
  HINSTANCE result = ShellExecuteA(hwnd, "open", "notepad.exe", quoted, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) > 32) return;
  char text[MAX_PATH + 64];
  std::snprintf(text, sizeof text, "Notepad could not open %s.", path);
  MessageBoxA(hwnd, text, "Service history", MB_OK | MB_ICONERROR);
}

bool OnSystemCommand(HWND hwnd, WPARAM command) {
  // Windows uses the low four bits of a WM_SYSCOMMAND value internally, so they are masked off
  // before comparing: 0x1013 would still match kSysCopyScreenText, 0x1010.
  switch (command & 0xFFF0) {
    case kSysCopyScreenText:
      // A copy that fails is reported in a box here; the same copy by key in ServeExtraMessage
      // shows none.
      if (!CopyScreenText(hwnd))
        MessageBoxA(hwnd, "The clipboard is in use; try again.", "Copy screen text",
                    MB_OK | MB_ICONWARNING);
      // True even after a failure, since the command was the program's own and must not go on to
      // DefWindowProcA.
      return true;
    case kSysOpenRecordsFolder:
      OpenRecordsFolder(hwnd);
      return true;
    case kSysShowHistory:
      ShowServiceHistory(hwnd);
      return true;
    case kSysAbout:
      ShowAboutBox(hwnd);
      return true;
    default:
      return false;
  }
}

// The order of the cases does not matter, but the result does: a message wrongly reported as
// served would lose its default handling.
bool ServeExtraMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_DPICHANGED:
      OnDpiChanged(hwnd, wp, lp);
      return true;
    case WM_KEYDOWN:
      // Every other key goes back unserved to the window procedure.
      if (!IsCopyKey(msg, wp)) return false;
      CopyScreenText(hwnd);
      return true;
    case WM_SYSCOMMAND:
      // False for the system's own commands such as moving or closing, which need DefWindowProcA
      // to work.
      return OnSystemCommand(hwnd, wp);
    case WM_ENABLE:
    case WM_EXITMENULOOP:
      // The result is handed on unchanged, so NoteModalLoopMessage decides whether these two
      // messages count as served.
      return NoteModalLoopMessage(msg, wp);
    default:
      return false;
  }
}
