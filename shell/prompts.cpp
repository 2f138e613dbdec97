// The main thread's microsecond clock with its 100 ms repaint service,
// delays, keys and the one-message pump used while a command runs.
#include "shell/prompts.h"

#include "shell/main_window.h"
#include "shell/messages.h"
#include "shell/screen_text.h"
#include "usblink/link_clock.h"

namespace {
// Main thread only: the other threads read the counter clock
// (usblink/link_clock.h), which serves no window.
uint32_t g_repaint_mark = 0;
constexpr uint32_t kRepaintMicros = 100000;
}  // namespace

uint32_t Micros() {
  if (!CounterAvailable()) FatalError(kMsgNoCounter);
  const uint32_t result = CounterMicros();
  // Keeps the window drawn during long waits that print nothing.
  if (static_cast<uint32_t>(result - g_repaint_mark) >= kRepaintMicros) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
    ServeCopyKeys();  // Ctrl+Insert copies the screen during long waits too
    g_repaint_mark += kRepaintMicros;
  }
  return result;
}

void DelayMicros(uint32_t micros) {
  const uint32_t start = Micros();
  if (micros >= 1000) Sleep(micros / 1000);
  while (static_cast<uint32_t>(Micros() - start) < micros) {
  }
}

bool KeyDown(int key) {
  return (GetAsyncKeyState(key) & 0x8000) != 0;
}

int WaitKey(int first, int second) {
  if (second == -1) {
    while (KeyDown(first)) {
    }
    while (!KeyDown(first)) PumpMessages();
    return first;
  }
  // A fresh press: first wait until both keys are up.
  while (KeyDown(first) || KeyDown(second)) {
  }
  for (;;) {
    const bool first_down = KeyDown(first);
    const bool second_down = KeyDown(second);
    if (first_down) return first;  // both at once: the first key wins
    if (second_down) return second;
    PumpMessages();
  }
}

void PumpMessages() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return;
  if (msg.message == WM_QUIT) ExitProcess(1);
  // No menu and no system keys while a command runs: no second command can
  // start, and Alt+F4 cannot close the window behind the command's back.
  if (msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTMENU) return;
  if (msg.message == WM_SYSKEYDOWN) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

void ResetClockState() {
  ResetLinkClock();
  g_repaint_mark = 0;
  // The link's main-thread waits keep the window drawn as every other wait.
  SetWaitClock(Micros);
}
