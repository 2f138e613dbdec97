// The microsecond clock with its 100 ms repaint service, delays, keys and the
// one-message pump used while a command runs.
#include "shell/prompts.h"

#include <atomic>

#include "shell/main_window.h"
#include "shell/messages.h"

namespace {
// Read by the main thread and the receive thread (time stamps); atomics so
// that the second reader of the frequency only stores the same value again.
std::atomic<int64_t> g_counter_frequency{0};
std::atomic<bool> g_frequency_read{false};
std::atomic<uint32_t> g_repaint_mark{0};
}  // namespace

uint32_t Micros() {
  if (!g_frequency_read.load(std::memory_order_acquire)) {
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) FatalError(kMsgNoCounter);
    g_counter_frequency.store(f.QuadPart, std::memory_order_relaxed);
    g_frequency_read.store(true, std::memory_order_release);
  }
  const uint64_t f = static_cast<uint64_t>(g_counter_frequency.load(std::memory_order_relaxed));
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const uint64_t n = static_cast<uint64_t>(counter.QuadPart);
  const uint64_t micros = (n / f) * 1000000u + ((n % f) * 1000000u) / f;
  const uint32_t result = static_cast<uint32_t>(micros);

  // Keeps the window drawn during long waits that print nothing.
  uint32_t mark = g_repaint_mark.load(std::memory_order_relaxed);
  if (static_cast<uint32_t>(result - mark) >= 100000u) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
    g_repaint_mark.fetch_add(100000u, std::memory_order_relaxed);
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
  g_counter_frequency.store(0);
  g_frequency_read.store(false);
  g_repaint_mark.store(0);
}
