// The link's shared state: the pipes, the link thread and the receive ring.
#include "usblink/link_state.h"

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

// ---- the receive ring
// No lock: each index is written by one thread only, always as one store of
// the wrapped value. The producer stores a byte before it publishes the
// advanced write index (release); the consumer reads the write index
// (acquire) before it reads the byte. The producer never passes the read
// index: when the ring is full it leaves the bytes in the pipe and waits for
// room.

namespace {

uint8_t g_receive_ring[kRingSize];
std::atomic<uint32_t> g_ring_write{0};
std::atomic<uint32_t> g_ring_read{0};
// The consumer's wait for a store: an auto-reset event, set by the producer
// when it has published bytes while the consumer said it waits. Each side
// writes its own word before it reads the other's, the four in one
// sequentially consistent order, so a store is either seen by the
// consumer's look at the ring or signalled. A signal that comes after the consumer stopped waiting
// only makes its next wait return at once, to look at the ring again.
HANDLE g_ring_stored = NULL;
std::atomic<bool> g_consumer_waiting{false};

}  // namespace

uint32_t RingRoom() {
  const uint32_t w = g_ring_write.load(std::memory_order_relaxed);
  const uint32_t r = g_ring_read.load(std::memory_order_acquire);
  return (r - w - 1) & (kRingSize - 1);
}

void RingStore(const uint8_t* bytes, uint32_t count) {
  RingPublish(bytes, count);
  RingWakeConsumer();
}

void RingPublish(const uint8_t* bytes, uint32_t count) {
  uint32_t w = g_ring_write.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; ++i) {
    g_receive_ring[w] = bytes[i];
    w = (w + 1) & (kRingSize - 1);
    g_ring_write.store(w, std::memory_order_release);
  }
  // The write index again, in the one order of all seq_cst operations.
  g_ring_write.store(w, std::memory_order_seq_cst);
}

void RingWakeConsumer() {
  if (g_consumer_waiting.exchange(false) && g_ring_stored != NULL) SetEvent(g_ring_stored);
}

bool RingWaitForStore(DWORD millis) {
  if (g_ring_stored == NULL) return false;
  g_consumer_waiting.store(true);
  bool stored =
      g_ring_read.load(std::memory_order_relaxed) != g_ring_write.load(std::memory_order_seq_cst);
  if (!stored) stored = WaitForSingleObject(g_ring_stored, millis) == WAIT_OBJECT_0;
  g_consumer_waiting.store(false);
  return stored;
}

bool RingTake(uint8_t* byte) {
  const uint32_t r = g_ring_read.load(std::memory_order_relaxed);
  if (r == g_ring_write.load(std::memory_order_acquire)) return false;
  *byte = g_receive_ring[r];
  g_ring_read.store((r + 1) & (kRingSize - 1), std::memory_order_release);
  return true;
}

void RingDropAll() {
  g_ring_read.store(g_ring_write.load(std::memory_order_acquire), std::memory_order_release);
}

uint32_t RingUsed() {
  const uint32_t w = g_ring_write.load(std::memory_order_acquire);
  const uint32_t r = g_ring_read.load(std::memory_order_acquire);
  return (w - r) & (kRingSize - 1);
}

bool RingFull() {
  return RingUsed() == kRingSize - 1;
}

void ResetReceiveRing() {
  g_ring_write = 0;
  g_ring_read = 0;
  g_consumer_waiting = false;
}

void PrepareStoreSignal() {
  if (g_ring_stored == NULL) g_ring_stored = CreateEventA(NULL, FALSE, FALSE, NULL);
}

void ResetLinkState() {
  g_write_pipe = INVALID_HANDLE_VALUE;
  g_read_pipe = INVALID_HANDLE_VALUE;
  ResetLinkThreadState();
  // A handle of an earlier run of the program in the same process is not
  // this run's (the tests' platform forgets its handles between runs).
  g_ring_stored = NULL;
  ResetReceiveRing();
}
