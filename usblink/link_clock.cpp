#include "usblink/link_clock.h"

#include <atomic>

#include "platform/win.h"

namespace {
// Read by the main thread and the receive thread; atomics so that the second
// reader of the frequency only stores the same value again.
std::atomic<int64_t> g_counter_frequency{0};
std::atomic<bool> g_frequency_read{false};
// Set by the main thread before any link thread runs.
WaitClock g_wait_clock = CounterMicros;
uint32_t NoService() {
  return UINT32_MAX;
}
WaitServiceDue g_service_due = NoService;
}  // namespace

bool CounterAvailable() {
  if (g_frequency_read.load(std::memory_order_acquire)) return true;
  LARGE_INTEGER f;
  if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) return false;
  g_counter_frequency.store(f.QuadPart, std::memory_order_relaxed);
  g_frequency_read.store(true, std::memory_order_release);
  return true;
}

uint32_t CounterMicros() {
  if (!CounterAvailable()) return 0;
  const uint64_t f = static_cast<uint64_t>(g_counter_frequency.load(std::memory_order_relaxed));
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const uint64_t n = static_cast<uint64_t>(counter.QuadPart);
  const uint64_t micros = (n / f) * 1000000u + ((n % f) * 1000000u) / f;
  return static_cast<uint32_t>(micros);
}

void SetWaitClock(WaitClock clock) {
  g_wait_clock = clock != nullptr ? clock : CounterMicros;
}

uint32_t WaitMicros() {
  return g_wait_clock();
}

void SetWaitServiceDue(WaitServiceDue due) {
  g_service_due = due != nullptr ? due : NoService;
}

uint32_t WaitMicrosUntilService() {
  return g_service_due();
}

void ResetLinkClock() {
  g_counter_frequency.store(0);
  g_frequency_read.store(false);
  g_wait_clock = CounterMicros;
  g_service_due = NoService;
}
