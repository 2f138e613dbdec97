// The hold on closing, shut-down and idle sleep while a device is being
// programmed: a half-written flash is worse than a late close.
#include "shell/programming_hold.h"

#include <cstdio>

#include "shell/window_state.h"
#include "shell/command_session.h"
#include "shell/failure_record.h"
#include "shell/messages.h"
#include "shell/terminal.h"
#include "usblink/traffic_log.h"

namespace {

bool g_programming = false;
// Programming began since ForgetProgrammingBegan: something went to the
// device.
bool g_began = false;
// The PC went to sleep while the device was being programmed: the command
// cannot end well, whatever the link does after the PC wakes.
bool g_slept = false;
constexpr char kSleptLine[] = "The PC went to sleep during programming\n";
constexpr char kWokeLine[] = "The PC woke up\n";
bool g_close_held = false;
// The title before " - closes after programming" was added.
char g_title[256] = "";

void EnableCloseBox(bool enabled) {
  HMENU menu = GetSystemMenu(g_main_window, FALSE);
  if (menu) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

void BeginProgramming() {
  // A window already closed has nothing left to hold.
  if (g_programming || !IsWindow(g_main_window)) return;
  g_programming = true;
  g_began = true;
  g_close_held = false;
  g_slept = false;
  EnableCloseBox(false);
  ShutdownBlockReasonCreate(g_main_window, L"Programming firmware");
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

void EndProgramming() {
  if (!g_programming) return;
  g_programming = false;
  SetThreadExecutionState(ES_CONTINUOUS);
  ShutdownBlockReasonDestroy(g_main_window);
  EnableCloseBox(true);
  if (!g_close_held) return;
  g_close_held = false;
  SetWindowTextA(g_main_window, g_title);
  // Now the close goes through as it would have: the window goes, and the
  // command's next look at the queue ends the program with exit code 1.
  SendMessageA(g_main_window, WM_CLOSE, 0, 0);
}

bool ProgrammingBegan() {
  return g_began;
}

void ForgetProgrammingBegan() {
  g_began = false;
}

bool ProgrammingNow() {
  return g_programming;
}

bool HoldCloseDuringProgramming() {
  if (!g_programming) return false;
  if (!g_close_held) {
    g_close_held = true;
    GetWindowTextA(g_main_window, g_title, sizeof g_title);
    char title[sizeof g_title + 64];
    std::snprintf(title, sizeof title, "%s%s", g_title, PickMessage(kMsgClosesAfterProgramming));
    SetWindowTextA(g_main_window, title);
  }
  return true;
}

bool HoldSystemKeyClose(const MSG& msg) {
  // Alt+F4: F4's key-down with Alt held (lParam bit 29), which default
  // processing would turn into SC_CLOSE.
  if (!g_programming || msg.message != WM_SYSKEYDOWN || msg.wParam != VK_F4 ||
      (msg.lParam & (LPARAM{1} << 29)) == 0)
    return false;
  return HoldCloseDuringProgramming();
}

void ServePostedClose() {
  if (!g_programming || !g_main_window) return;
  MSG msg;
  if (PeekMessageA(&msg, g_main_window, WM_CLOSE, WM_CLOSE, PM_REMOVE)) DispatchMessageA(&msg);
  // Alt+F4 as the close box: held, the title says so. Other system keys stay
  // where they are (the command's key waits drop them).
  while (PeekMessageA(&msg, g_main_window, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE) &&
         msg.wParam == VK_F4 && (msg.lParam & (LPARAM{1} << 29)) != 0) {
    PeekMessageA(&msg, g_main_window, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_REMOVE);
    HoldSystemKeyClose(msg);
  }
  // Only SC_CLOSE of the system commands: a move or size would start its
  // own message loop in the middle of the transfer.
  if (PeekMessageA(&msg, g_main_window, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE) &&
      (msg.wParam & 0xFFF0) == SC_CLOSE) {
    PeekMessageA(&msg, g_main_window, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE);
    HoldCloseDuringProgramming();
  }
}

LRESULT OnPowerBroadcast(WPARAM event) {
  if (event == PBT_APMSUSPEND && g_programming && !g_slept) {
    // A sleep chosen by the user or a closed lid cannot be refused: the
    // record goes to the disk before the PC sleeps.
    g_slept = true;
    LogText(kSleptLine);
    LogCommandFailed();
    KeepInterimFailureRecord();
  } else if ((event == PBT_APMRESUMEAUTOMATIC || event == PBT_APMRESUMESUSPEND) && g_slept) {
    LogText(kWokeLine);
    MarkCommandFailed();
  }
  return TRUE;
}

void ResetProgrammingHold() {
  g_slept = false;
  g_programming = false;
  g_began = false;
  g_close_held = false;
  g_title[0] = 0;
}
