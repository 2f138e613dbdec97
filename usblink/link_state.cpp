// The link's shared state: the pipes and the link thread.
#include "usblink/link_state.h"

#include "usblink/receive_ring.h"
#include "usblink/write_watchdog.h"

// ---- the pipes

std::atomic<HANDLE> g_write_pipe{INVALID_HANDLE_VALUE};
std::atomic<HANDLE> g_read_pipe{INVALID_HANDLE_VALUE};

void ClosePipes() {
  // Marked closed first; the exchange also keeps two threads from closing
  // the same handle twice.
  HANDLE write = g_write_pipe.exchange(INVALID_HANDLE_VALUE);
  if (write != INVALID_HANDLE_VALUE) CloseHandle(write);
  HANDLE read = g_read_pipe.exchange(INVALID_HANDLE_VALUE);
  if (read != INVALID_HANDLE_VALUE) CloseHandle(read);
}

// ---- the link thread

namespace {

HANDLE g_link_thread = NULL;
LPTHREAD_START_ROUTINE g_link_procedure = NULL;
std::atomic<DWORD> g_link_thread_id{0};
std::atomic<bool> g_link_thread_stop{false};
// Every link thread gets a number of its own; a thread whose number is no
// longer the current one has been given up and must stop.
// Never reset (ResetLinkState leaves it): a thread given up in an earlier run
// of the program in the same process may still be blocked in its read, and
// must never find its number current again.
std::atomic<uintptr_t> g_link_generation{0};
thread_local uintptr_t t_link_generation = 0;

// True on a link thread that StopLinkThread gave up.
bool GivenUp() {
  return t_link_generation != 0 && t_link_generation != g_link_generation.load();
}
// The read pipes of threads that were given up while blocked in their reads,
// one record per thread (by its number): each closes its own pipe when its
// read returns (a close from here could wait for that read for ever).
// Another give-up never overwrites a record whose thread has not left yet,
// unless as many give-ups have come after it as there are records.
constexpr uintptr_t kAbandonedRecords = 16;
std::atomic<HANDLE> g_abandoned_read[kAbandonedRecords];

std::atomic<HANDLE>& AbandonedRecord(uintptr_t generation) {
  return g_abandoned_read[generation % kAbandonedRecords];
}

// How long one wait for the stopping thread lasts before its read is
// cancelled again (a cancel that comes before the read finds nothing).
constexpr DWORD kStopWaitMillis = 5;
// How many such waits the stop lasts at most (1 s): a driver whose read
// ignores cancellation must not hang the program.
constexpr int kStopWaits = 200;

}  // namespace

void StartLinkThread(LPTHREAD_START_ROUTINE thread_procedure) {
  StopLinkThread();
  ResetReceiveRing();
  PrepareStoreSignal();
  g_link_thread_stop = false;
  g_link_procedure = thread_procedure;
  const uintptr_t generation = ++g_link_generation;
  DWORD id = 0;
  g_link_thread =
      CreateThread(NULL, 0, thread_procedure, reinterpret_cast<LPVOID>(generation), 0, &id);
  g_link_thread_id = id;
  StartWriteWatchdog();
}

void BeginLinkThread(LPVOID parameter) {
  t_link_generation = reinterpret_cast<uintptr_t>(parameter);
}

void StopLinkThread() {
  StopWriteWatchdog();
  if (g_link_thread == NULL) return;
  g_link_thread_stop = true;
  // Never TerminateThread: the thread may hold the C runtime's locks in the
  // middle of a traffic-log entry. It ends at its next look at the flag.
  bool ended = false;
  for (int wait = 0; wait < kStopWaits && !ended; ++wait) {
    CancelSynchronousIo(g_link_thread);
    ended = WaitForSingleObject(g_link_thread, kStopWaitMillis) != WAIT_TIMEOUT;
  }
  if (!ended) {
    // Its read ignores cancellation: give the thread up. It sees that it is
    // no longer the link thread when the read returns, and closes the pipe
    // it was reading then; the program goes on with the pipes closed.
    AbandonedRecord(g_link_generation) = g_read_pipe.exchange(INVALID_HANDLE_VALUE);
    ++g_link_generation;
  }
  CloseHandle(g_link_thread);
  g_link_thread = NULL;
  g_link_thread_id = 0;
  g_link_thread_stop = false;
}

bool LinkThreadStopping() {
  if (GivenUp()) return true;
  return g_link_thread_stop.load();
}

void LinkThreadLeaving(HANDLE pipe) {
  if (!GivenUp()) return;
  HANDLE expected = pipe;
  if (pipe != INVALID_HANDLE_VALUE &&
      AbandonedRecord(t_link_generation).compare_exchange_strong(expected, INVALID_HANDLE_VALUE))
    CloseHandle(pipe);
}

void CloseLink() {
  const bool own_thread = g_link_thread != NULL && GetCurrentThreadId() == g_link_thread_id.load();
  if (g_link_thread == NULL || own_thread) {
    ClosePipes();
    return;
  }
  // The reader may be blocked in a read of the pipe: it is stopped first and
  // started again, so that it waits for the next open like before.
  LPTHREAD_START_ROUTINE procedure = g_link_procedure;
  StopLinkThread();
  ClosePipes();
  StartLinkThread(procedure);
}

bool LinkThreadShouldDrop() {
  if (GivenUp()) return true;
  return g_link_thread_stop.load() && GetCurrentThreadId() == g_link_thread_id.load();
}

void ResetLinkThreadState() {
  ResetWriteWatchdogState();
  g_link_thread = NULL;
  g_link_procedure = NULL;
  for (std::atomic<HANDLE>& record : g_abandoned_read) record = INVALID_HANDLE_VALUE;
  g_link_thread_id = 0;
  g_link_thread_stop = false;
}

void ResetLinkState() {
  g_write_pipe = INVALID_HANDLE_VALUE;
  g_read_pipe = INVALID_HANDLE_VALUE;
  ResetLinkThreadState();
  ResetRingState();
}
