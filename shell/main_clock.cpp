// The main thread's microsecond clock with its 100 ms repaint service, and
// its delays.
#include "shell/main_clock.h"

#include "platform/win.h"
#include "shell/fatal_error.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/screen_text.h"
#include "usblink/link_clock.h"

namespace {
// Main thread only: the other threads read the counter clock
// (usblink/link_clock.h), which serves no window.
uint32_t g_repaint_mark = 0;
uint32_t g_last_micros = 0;
constexpr uint32_t kRepaintMicros = 100000;

// Until the next look for a paint, from the clock's last reading.
uint32_t MicrosUntilRepaint() {
  const uint32_t since = g_last_micros - g_repaint_mark;
  return since >= kRepaintMicros ? 0 : kRepaintMicros - since;
}
}  // namespace

uint32_t Micros() {
  if (!CounterAvailable()) FatalError(kMsgNoCounter);
  const uint32_t result = CounterMicros();
  g_last_micros = result;
  // Keeps the window drawn during long waits that print nothing. One look
  // per reading at most, and the mark moves past every period that went by
  // unread, so that the readings after a long pause do not look each time.
  const uint32_t since = result - g_repaint_mark;
  if (since >= kRepaintMicros) {
    ServePaintLook();
    g_repaint_mark += since / kRepaintMicros * kRepaintMicros;
  }
  return result;
}

void ServePaintLook() {
  MSG msg;
  if (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
  ServeCopyKeys();  // Ctrl+Insert copies the screen during long waits too
  ServePostedClose();
}

void DelayMicros(uint32_t micros) {
  const uint32_t start = Micros();
  if (micros >= 1000) Sleep(micros / 1000);
  while (static_cast<uint32_t>(Micros() - start) < micros) {
  }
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
