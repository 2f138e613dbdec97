// Threads of the program, events, and the end of the program (ExitProcess).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "platform/clock_control.h"
#include "platform/kernel.h"
#include "platform/program.h"

namespace kxp {

namespace {
thread_local bool t_program_main = false;
thread_local bool t_program_thread = false;
thread_local DWORD t_thread_id = 0;
std::atomic<DWORD> g_next_thread_id{100};
std::atomic<bool> g_program_ended{false};
std::atomic<unsigned> g_exit_code{0};

class ThreadObject : public KernelObject {
 public:
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  DWORD exit_code = 0;
  DWORD id = 0;
  std::thread thread;
  bool guard_spent = false;

  DWORD ThreadId() const override { return id; }

  // Within the guard, until the thread has ended (true) or is blocked.
  bool EndsInRealTime(std::unique_lock<std::mutex>& lock, DWORD milliseconds) {
    const auto ended = [&] { return done; };
    if (milliseconds == 0) return ended();
    const auto give_up =
        std::chrono::steady_clock::now() +
        (guard_spent ? std::chrono::milliseconds(1) : std::chrono::milliseconds(2000));
    for (;;) {
      if (cv.wait_for(lock, std::chrono::microseconds(200), ended)) return true;
      if (std::chrono::steady_clock::now() >= give_up) {
        guard_spent = true;  // a thread that runs on and on costs real time once
        return false;
      }
      lock.unlock();
      bool blocked;
      {
        std::lock_guard<std::mutex> world(WorldMutex());
        blocked = ThreadBlockedInDeviceIo(id) || ThreadWaitsForWindow(id);
      }
      lock.lock();
      if (blocked) return done;
    }
  }

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> lock(m);
    if (milliseconds == INFINITE) {
      cv.wait(lock, [&] { return done; });
      return WAIT_OBJECT_0;
    }
    if (SimulatedTime() && AdvancesClockHere()) {
      // A thread that can still run on its own (one being stopped, say) is
      // waited for in real time, however busy the machine, so that what the
      // wait costs in simulated time does not depend on the machine. One
      // blocked in a device read or in a call a window must serve, or one
      // still running after a real-time guard, costs the wait's
      // milliseconds of simulated time.
      if (EndsInRealTime(lock, milliseconds)) return WAIT_OBJECT_0;
      lock.unlock();
      AdvanceClock(uint64_t{milliseconds} * 1000);
      lock.lock();
      return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return done; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
  }
};

std::mutex g_threads_mutex;
std::vector<std::shared_ptr<ThreadObject>> g_threads;

// A handle that OpenThread gave for a thread (for CancelSynchronousIo).
class ThreadReference : public KernelObject {
 public:
  explicit ThreadReference(DWORD id) : id_(id) {}
  DWORD ThreadId() const override { return id_; }

 private:
  DWORD id_;
};

class EventObject;

// Makes the event users a time source (under WorldMutex).
void CountEventUsers();

// The program's other threads that use events, in simulated time. Such a
// thread is a time source: the clock stops at the end of its timed wait,
// and it does not move on while the thread has something to do (it was
// released, its wait ran out, or it has not yet blocked again since), so
// that a watchdog sees the time it waits for exactly. All under WorldMutex.
struct EventUser {
  const EventObject* waiting_for = nullptr;  // null: running
  uint64_t deadline = UINT64_MAX;
};
std::map<DWORD, EventUser> g_event_users;

class EventObject : public KernelObject {
 public:
  EventObject(bool manual, bool initial) : manual_(manual), signalled_(initial) {}
  bool Signalled() const { return signalled_; }  // under WorldMutex
  void Set() {
    {
      std::lock_guard<std::mutex> lock(WorldMutex());
      signalled_ = true;
      TrackRunning();
    }
    WorldChanged().notify_all();
    set_.notify_all();
  }
  DWORD Wait(DWORD milliseconds) override;

 private:
  // A thread that does not move the clock and uses events counts as busy
  // from now until it waits again. A device's reader that signals what it
  // read (the receive thread) is left to the device, which waits for it
  // until it reads again; it never waits for an event itself.
  static void TrackRunning() {
    if (SimulatedTime() && IsProgramThread() && !AdvancesClockHere() &&
        !ThreadReadsDevice(CurrentThreadId())) {
      // The first event a thread sets may come before its first wait: from
      // then on it is busy, and the clock must wait for it.
      CountEventUsers();
      g_event_users[CurrentThreadId()].waiting_for = nullptr;
    }
  }
  bool TakeLocked() {
    if (!signalled_) return false;
    if (!manual_) signalled_ = false;
    return true;
  }

  bool manual_;
  bool signalled_;
  // In real time a waiter sleeps on the event's own signal rather than on
  // every change of the world (each pipe read and write), which would wake
  // it for nothing several times a transfer. Under WorldMutex.
  std::condition_variable set_;
};

class EventWaits : public TimeSource {
 public:
  uint64_t NextDue(uint64_t now) override {
    uint64_t next = UINT64_MAX;
    for (auto& [id, user] : g_event_users)
      if (user.waiting_for != nullptr && user.deadline > now) next = std::min(next, user.deadline);
    return next;
  }
  bool Quiescent(uint64_t now) override {
    for (auto& [id, user] : g_event_users) {
      if (user.waiting_for == nullptr || user.waiting_for->Signalled() || user.deadline <= now)
        return false;
    }
    return true;
  }
};
EventWaits g_event_waits;
bool g_event_waits_added = false;  // under WorldMutex

void CountEventUsers() {
  if (g_event_waits_added) return;
  AddTimeSource(&g_event_waits);
  g_event_waits_added = true;
}

DWORD EventObject::Wait(DWORD milliseconds) {
  if (IsProgramThread()) CheckAlive();
  std::unique_lock<std::mutex> lock(WorldMutex());
  const bool simulated = SimulatedTime();
  const uint64_t start = NowMicrosLocked();
  const bool moves_clock = simulated && AdvancesClockHere();
  // The main thread's timed wait ends on the timer's tick, as on Windows.
  const uint64_t length = uint64_t{milliseconds} * 1000;
  const uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX
                            : moves_clock            ? start + TimerTickRounded(length)
                                                     : start + length;
  EventUser* user = nullptr;
  if (simulated && IsProgramThread() && !moves_clock) {
    CountEventUsers();
    user = &g_event_users[CurrentThreadId()];
    user->waiting_for = this;
    user->deadline = deadline;
    WorldChanged().notify_all();
  }
  const auto leave = [&](DWORD result) {
    if (user != nullptr) {
      user->waiting_for = nullptr;
      WorldChanged().notify_all();
    }
    return result;
  };
  const auto real_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  bool waited = false;
  for (;;) {
    if (TakeLocked()) {
      // The main thread woken by the signal goes on with it as from any
      // other event (one already set when the wait began wakes nothing).
      if (moves_clock && waited) RestartReadStepLocked();
      return leave(WAIT_OBJECT_0);
    }
    const uint64_t now = NowMicrosLocked();
    if (simulated ? now >= deadline
                  : milliseconds != INFINITE && std::chrono::steady_clock::now() >= real_end)
      return leave(WAIT_TIMEOUT);
    if (IsProgramThread() && ProgramEnded()) {
      leave(WAIT_FAILED);
      lock.unlock();
      CheckAlive();  // throws: the program has ended
      lock.lock();
      continue;
    }
    if (moves_clock && milliseconds != INFINITE) {
      // The main thread's timed wait moves the clock to its end, stopping
      // at every event on the way.
      AdvanceToNextEvent(lock, deadline, [&] { return signalled_; });
      waited = true;
      continue;
    }
    // The 20 ms also bound how late a waiter notices the program's end.
    (simulated ? WorldChanged() : set_).wait_for(lock, std::chrono::milliseconds(20));
  }
}

}  // namespace

void ForgetEventUser(DWORD thread_id) {
  {
    std::lock_guard<std::mutex> lock(WorldMutex());
    g_event_users.erase(thread_id);
  }
  WorldChanged().notify_all();
}

DWORD CurrentThreadId() {
  if (t_thread_id == 0) t_thread_id = g_next_thread_id.fetch_add(1);
  return t_thread_id;
}

bool IsProgramMainThread() {
  return t_program_main;
}
bool IsProgramThread() {
  return t_program_thread;
}
bool ProgramEnded() {
  return g_program_ended.load();
}

void CheckAlive() {
  if (!g_program_ended.load()) return;
  if (t_program_main) throw ProcessExit{g_exit_code.load()};
  if (t_program_thread) throw ThreadExit{};
}

void MarkProgramMainThread() {
  t_program_main = true;
  t_program_thread = true;
}

void BeginProgram() {
  g_program_ended.store(false);
  g_exit_code.store(0);
}

void EndProgram(unsigned code) {
  {
    std::lock_guard<std::mutex> lock(WorldMutex());
    if (!g_program_ended.load()) g_exit_code.store(code);
    g_program_ended.store(true);
  }
  WorldChanged().notify_all();
}

unsigned ProgramExitCode() {
  return g_exit_code.load();
}

void JoinProgramThreads() {
  std::vector<std::shared_ptr<ThreadObject>> threads;
  {
    std::lock_guard<std::mutex> lock(g_threads_mutex);
    threads.swap(g_threads);
  }
  for (auto& t : threads) {
    if (t->thread.joinable()) t->thread.join();
  }
}

int RunningProgramThreads() {
  std::lock_guard<std::mutex> lock(g_threads_mutex);
  int running = 0;
  for (auto& t : g_threads) {
    std::lock_guard<std::mutex> thread_lock(t->m);
    running += t->done ? 0 : 1;
  }
  return running;
}

}  // namespace kxp

using namespace kxp;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD, LPDWORD thread_id) {
  auto object = std::make_shared<ThreadObject>();
  object->id = g_next_thread_id.fetch_add(1);
  if (thread_id) *thread_id = object->id;
  ThreadObject* raw = object.get();
  {
    std::lock_guard<std::mutex> lock(g_threads_mutex);
    g_threads.push_back(object);
  }
  object->thread = std::thread([raw, start, parameter] {
    t_program_thread = true;
    t_thread_id = raw->id;
    DWORD code = 0;
    try {
      code = start(parameter);
    } catch (const ThreadExit&) {
      code = 1;
    } catch (const ProcessExit& e) {
      code = e.code;
    }
    ForgetEventUser(raw->id);
    {
      std::lock_guard<std::mutex> lock(raw->m);
      raw->done = true;
      raw->exit_code = code;
    }
    raw->cv.notify_all();
  });
  return NewHandle(object);
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
  auto object = FromHandle(h);
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(milliseconds);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD code) {
  auto object = std::dynamic_pointer_cast<ThreadObject>(FromHandle(thread));
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(object->m);
  *code = object->done ? object->exit_code : 259 /* STILL_ACTIVE */;
  return TRUE;
}

BOOL CancelSynchronousIo(HANDLE thread) {
  auto object = FromHandle(thread);
  const DWORD id = object ? object->ThreadId() : 0;
  if (id == 0) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The thread's pipe call is cancelled even when its handle was closed
  // meanwhile.
  bool cancelled = CancelDeviceIoOf(id);
  ForEachObject([&](KernelObject& o) { cancelled = o.CancelIoOf(id) || cancelled; });
  if (!cancelled) {
    SetError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

HANDLE OpenThread(DWORD, BOOL, DWORD thread_id) {
  return NewHandle(std::make_shared<ThreadReference>(thread_id));
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR) {
  return NewHandle(std::make_shared<EventObject>(manual_reset != FALSE, initial_state != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto object = std::dynamic_pointer_cast<EventObject>(FromHandle(event));
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->Set();
  return TRUE;
}

HANDLE GetCurrentThread(void) {
  return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}
DWORD GetCurrentThreadId(void) {
  return CurrentThreadId();
}

void ExitProcess(UINT code) {
  EndProgram(code);
  if (t_program_main) throw ProcessExit{code};
  throw ThreadExit{};
}
