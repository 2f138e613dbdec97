// The PC's clock: performance counter, Sleep and tick count, in real or in
// simulated time. Simulated time moves only when the program's main thread
// (or a test thread) reads the counter or sleeps, and it stops at every event
// that a time source has due until that event has been taken in.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/clock_control.h"
#include "platform/kernel.h"

namespace kxp {

namespace {
std::mutex g_world_mutex;
std::condition_variable g_world_changed;
std::vector<TimeSource*> g_sources;
std::atomic<uint64_t> g_sim_now{0};
std::atomic<bool> g_simulated{true};
std::atomic<bool> g_has_counter{true};
uint64_t g_counter_origin = 0;
std::chrono::steady_clock::time_point g_real_start = std::chrono::steady_clock::now();
std::vector<DWORD> g_sleep_log;
std::mutex g_sleep_log_mutex;

// Simulated time moves by at most this much per counter read; events land
// on their exact time whatever the step.
constexpr uint64_t kReadStepMicros = 100;
constexpr uint64_t kCounterHz = 10'000'000;
uint64_t g_read_step = kReadStepMicros;     // guarded by g_world_mutex
uint64_t g_longest_step = kReadStepMicros;  // guarded by g_world_mutex
// Windows' default timer resolution makes Sleep(1) last a whole tick of
// 15.6 ms; 0 sleeps exactly what is asked.
std::atomic<uint64_t> g_sleep_granularity{0};

bool AllQuiescent(uint64_t now) {
  for (TimeSource* s : g_sources)
    if (!s->Quiescent(now)) return false;
  return true;
}

std::atomic<int> g_guards_spent{0};
std::atomic<uint64_t> g_clock_readings{0};
std::atomic<uint64_t> g_idle_micros{0};

// Until the sources are quiescent, or `stop` holds (a waiting thread that
// has something to do at the current time goes on at once).
void WaitQuiescentOr(std::unique_lock<std::mutex>& lock, const std::function<bool()>& stop) {
  // A consumer normally takes its bytes within microseconds; the real-time
  // guard only keeps a broken test from hanging for ever.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!AllQuiescent(g_sim_now.load()) && !stop()) {
    if (g_world_changed.wait_until(lock, give_up) == std::cv_status::timeout) {
      std::fprintf(stderr, "kxp: simulated clock: a time source stayed busy for 10 s\n");
      ++g_guards_spent;
      return;
    }
  }
}

void WaitQuiescent(std::unique_lock<std::mutex>& lock) {
  WaitQuiescentOr(lock, [] { return false; });
}

bool AdvancesClock() {
  // The program's own secondary threads (receive threads) read the clock
  // for time stamps only.
  return !IsProgramThread() || IsProgramMainThread();
}
}  // namespace

std::mutex& WorldMutex() {
  return g_world_mutex;
}
std::condition_variable& WorldChanged() {
  return g_world_changed;
}
bool SimulatedTime() {
  return g_simulated.load();
}

uint64_t NowMicrosLocked() {
  if (g_simulated.load()) return g_sim_now.load();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               g_real_start)
      .count();
}

uint64_t NowMicros() {
  return NowMicrosLocked();
}

void AddTimeSource(TimeSource* source) {
  g_sources.push_back(source);
}
void RemoveTimeSource(TimeSource* source) {
  g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), source), g_sources.end());
}

namespace {
// Moves to `target`, through every due event; with stop_at_event it stops at
// the first event instead and returns true.
bool Advance(std::unique_lock<std::mutex>& lock, uint64_t target, bool stop_at_event) {
  if (!g_simulated.load()) return false;
  for (;;) {
    WaitQuiescent(lock);
    uint64_t now = g_sim_now.load();
    if (now >= target) return false;
    uint64_t event = UINT64_MAX;
    for (TimeSource* s : g_sources) event = std::min(event, std::max(now + 1, s->NextDue(now)));
    const uint64_t next = std::min(target, event);
    g_sim_now.store(next);
    g_world_changed.notify_all();
    if (stop_at_event && event <= target) {
      WaitQuiescent(lock);
      return true;
    }
  }
}
}  // namespace

void AdvanceTo(std::unique_lock<std::mutex>& lock, uint64_t target) {
  Advance(lock, target, false);
}

void AdvanceToNextEvent(std::unique_lock<std::mutex>& lock, uint64_t target,
                        const std::function<bool()>& hold) {
  if (!g_simulated.load()) return;
  // What holds the thread (a cancelled write, a call to serve) may be what
  // another source waits for: the thread goes on without waiting for them.
  WaitQuiescentOr(lock, hold);
  const uint64_t now = g_sim_now.load();
  if (now >= target || hold()) return;
  uint64_t event = UINT64_MAX;
  for (TimeSource* s : g_sources) event = std::min(event, std::max(now + 1, s->NextDue(now)));
  g_sim_now.store(std::min(target, event));
  g_world_changed.notify_all();
  WaitQuiescentOr(lock, hold);
}

uint64_t TimerTickRounded(uint64_t micros) {
  const uint64_t tick = g_sleep_granularity.load();
  if (tick == 0 || micros == 0) return micros;
  return (micros + tick - 1) / tick * tick;
}

void RestartReadStepLocked() {
  g_read_step = 1;
}

bool AdvancesClockHere() {
  return AdvancesClock();
}

void SetLongestReadStep(uint64_t micros) {
  std::lock_guard<std::mutex> lock(g_world_mutex);
  g_longest_step = std::max<uint64_t>(micros, 1);
  g_read_step = std::min(g_read_step, g_longest_step);
}

void NoteIdleMicrosLocked(uint64_t micros) {
  g_idle_micros += micros;
}

uint64_t IdleMicros() {
  return g_idle_micros.load();
}

uint64_t ClockReadings() {
  return g_clock_readings.load();
}

int ClockGuardsSpent() {
  return g_guards_spent.load();
}

void ResetClock(bool simulated, uint64_t counter_origin, bool has_counter,
                uint64_t sleep_granularity_micros) {
  std::lock_guard<std::mutex> lock(g_world_mutex);
  g_sleep_granularity.store(sleep_granularity_micros);
  g_simulated.store(simulated);
  g_sim_now.store(0);
  g_read_step = kReadStepMicros;
  g_longest_step = kReadStepMicros;
  g_counter_origin = counter_origin;
  g_has_counter.store(has_counter);
  g_real_start = std::chrono::steady_clock::now();
  g_clock_readings.store(0);
  g_idle_micros.store(0);
  std::lock_guard<std::mutex> log_lock(g_sleep_log_mutex);
  g_sleep_log.clear();
}

void AdvanceClock(uint64_t micros) {
  std::unique_lock<std::mutex> lock(g_world_mutex);
  AdvanceTo(lock, g_sim_now.load() + micros);
}

std::vector<DWORD> SleepLog() {
  std::lock_guard<std::mutex> lock(g_sleep_log_mutex);
  return g_sleep_log;
}

}  // namespace kxp

using namespace kxp;

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!g_has_counter.load()) {
    frequency->QuadPart = 0;
    return FALSE;
  }
  frequency->QuadPart = static_cast<LONGLONG>(kCounterHz);
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (IsProgramThread()) CheckAlive();
  uint64_t now;
  if (SimulatedTime() && AdvancesClock()) {
    // Each reading moves the clock a step on. The step starts at 1 us after
    // something has happened and doubles up to 100 us while nothing does, so
    // a program that takes bytes just received sees little time pass, and a
    // long wait costs few readings. A reading that reaches an event stops
    // at its exact time.
    ++g_clock_readings;
    std::unique_lock<std::mutex> lock(g_world_mutex);
    if (Advance(lock, g_sim_now.load() + g_read_step, true)) {
      g_read_step = 1;
    } else {
      g_read_step = std::min<uint64_t>(g_read_step * 2, g_longest_step);
    }
    now = g_sim_now.load();
  } else {
    now = NowMicros();
  }
  count->QuadPart = static_cast<LONGLONG>(g_counter_origin + now * (kCounterHz / 1'000'000));
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (IsProgramThread()) CheckAlive();
  const uint64_t micros = TimerTickRounded(uint64_t{milliseconds} * 1000);
  if (AdvancesClock()) {
    std::lock_guard<std::mutex> lock(g_sleep_log_mutex);
    g_sleep_log.push_back(milliseconds);
  }
  if (SimulatedTime() && AdvancesClock()) {
    std::unique_lock<std::mutex> lock(g_world_mutex);
    AdvanceTo(lock, g_sim_now.load() + micros);
    return;
  }
  if (SimulatedTime()) {
    // A secondary thread in simulated time: give the other threads a turn.
    std::this_thread::sleep_for(std::chrono::microseconds(milliseconds ? 200 : 0));
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

DWORD GetTickCount(void) {
  return static_cast<DWORD>(NowMicros() / 1000);
}
