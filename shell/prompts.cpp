// The main thread's microsecond clock with its 100 ms repaint service,
// delays, keys and the one-message pump used while a command runs.
#include "shell/prompts.h"

#include "shell/key_gate.h"
#include "shell/fatal_error.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/screen_text.h"
#include "shell/terminal.h"
#include "usblink/link_clock.h"

namespace {
// Main thread only: the other threads read the counter clock
// (usblink/link_clock.h), which serves no window.
uint32_t g_repaint_mark = 0;
uint32_t g_last_micros = 0;
constexpr uint32_t kRepaintMicros = 100000;
// How long a key wait sleeps between two looks at the keys when no message
// wakes it. Every change that can make a look come out otherwise brings the
// thread a message: a press or release in the program's window its key
// message, a change of the foreground window its activation. So the wait
// sleeps on the message queue, and the timed look is only a safety net for a
// change that brought none: once a second, short enough for an operator who
// has pressed a key to notice no delay worth a second press, and rare enough
// that a program waiting at a prompt costs next to nothing (every look is a
// few calls into the window system).
constexpr DWORD kKeyLookMillis = 1000;

// Until the next look for a paint, or the paint of a waiting change of the
// screen when that comes first, from the clock's last reading.
uint32_t MicrosUntilRepaint() {
  const uint32_t since = g_last_micros - g_repaint_mark;
  const uint32_t service = since >= kRepaintMicros ? 0 : kRepaintMicros - since;
  if (!TerminalPaintWaiting()) return service;
  const uint32_t paint = MicrosUntilTerminalPaint(g_last_micros);
  return paint < service ? paint : service;
}
}  // namespace

uint32_t Micros() {
  if (!CounterAvailable()) FatalError(kMsgNoCounter);
  uint32_t result = CounterMicros();
  // A change of the screen due for its paint is painted first; the time is
  // then read again, so that no wait counts from before the paint.
  if (TerminalPaintWaiting() && ServeTerminalPaint(result)) result = CounterMicros();
  g_last_micros = result;
  // Keeps the window drawn during long waits that print nothing. One look
  // per reading at most, and the mark moves past every period that went by
  // unread, so that the readings after a long pause do not look each time.
  const uint32_t since = result - g_repaint_mark;
  if (since >= kRepaintMicros) {
    MSG msg;
    // A change of the screen that waits is painted at its time, with the
    // rest of the window.
    if (!TerminalPaintWaiting() && PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
      DispatchMessageA(&msg);
    ServeCopyKeys();  // Ctrl+Insert copies the screen during long waits too
    ServePostedClose();
    g_repaint_mark += since / kRepaintMicros * kRepaintMicros;
  }
  return result;
}

void DelayMicros(uint32_t micros) {
  const uint32_t start = Micros();
  // A change of the screen that waits for its paint is painted at its time
  // within a delay that sleeps (Micros), the rest slept after it; a delay too
  // short to sleep paints it as it polls the clock.
  if (micros >= 1000 && TerminalPaintWaiting()) {
    const uint32_t paint_millis = (MicrosUntilTerminalPaint(start) + 999) / 1000;
    if (paint_millis * 1000 < micros) {
      Sleep(paint_millis);
      Micros();
    }
  }
  const uint32_t slept = static_cast<uint32_t>(g_last_micros - start);
  if (slept < micros && micros - slept >= 1000) Sleep((micros - slept) / 1000);
  while (static_cast<uint32_t>(Micros() - start) < micros) {
  }
}

bool KeyDown(int key) {
  // A look at the keys serves the operator: the screen shows all it holds.
  FlushTerminalPaint();
  return KeyDownInOwnWindow(key);
}

void AwaitInput() {
  // A change of the screen waiting for its paint leaves the window invalid,
  // which would end every wait for a message at once: painted before the
  // wait.
  FlushTerminalPaint();
  MsgWaitForMultipleObjects(0, NULL, FALSE, kKeyLookMillis, QS_ALLINPUT);
}

int WaitKey(int first, int second) {
  if (second == -1) {
    while (KeyDown(first)) AwaitInput();
    while (!KeyDown(first)) {
      if (!PumpMessages()) AwaitInput();
    }
    return first;
  }
  // A fresh press: first wait until both keys are up.
  while (KeyDown(first) || KeyDown(second)) AwaitInput();
  for (;;) {
    const bool first_down = KeyDown(first);
    const bool second_down = KeyDown(second);
    if (first_down) return first;  // both at once: the first key wins
    if (second_down) return second;
    if (!PumpMessages()) AwaitInput();
  }
}

bool PumpMessages() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) ExitProcess(1);
  // No menu and no system keys while a command runs: no second command can
  // start, and Alt+F4 cannot close the window behind the command's back.
  if (msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTMENU) return true;
  if (msg.message == WM_SYSKEYDOWN) return true;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void ResetClockState() {
  ResetLinkClock();
  g_repaint_mark = 0;
  g_last_micros = 0;
  // The link's main-thread waits keep the window drawn as every other wait,
  // and block no longer than until its next look for a paint.
  SetWaitClock(Micros);
  SetWaitServiceDue(MicrosUntilRepaint);
}
