// The receive ring and the consumer's side of it.
#include "usblink/receive_ring.h"

#include <atomic>
#include <cstring>

#include "usblink/link_clock.h"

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

void ResetRingState() {
  // A handle of an earlier run of the program in the same process is not
  // this run's (the tests' platform forgets its handles between runs).
  g_ring_stored = NULL;
  ResetReceiveRing();
}

namespace {

// A timed wait on Windows may end up to a timer tick after its time-out.
constexpr uint32_t kTimerTickMicros = 16000;

// The pause of a consumer that found the ring empty with `remaining`
// microseconds of its wait left: blocks until the receive thread stores
// bytes, but no longer than until a timer tick before the wait's end (the
// consumer polls that last stretch, so that its wait ends at its time
// exactly) and than until the wait clock's next service. True when bytes
// were stored meanwhile: they came within the wait, which ends before its
// time is up, so the caller may take them without reading the clock again.
bool LinkWaitForBytes(uint32_t remaining) {
  // Whole milliseconds: short of the end, and up to one past the service
  // (a paint a moment late is no harm; waking just before it would poll).
  DWORD block = remaining > kTimerTickMicros ? (remaining - kTimerTickMicros) / 1000 : 0;
  const uint32_t service = WaitMicrosUntilService();
  if (service / 1000 < block) block = (service + 999) / 1000;
  return RingWaitForStore(block);
}

}  // namespace

LinkWait StartLinkWait(uint32_t timeout) {
  return LinkWait{WaitMicros(), timeout, false};
}

LinkWait ContinueLinkWait(uint32_t start, uint32_t timeout) {
  return LinkWait{start, timeout, false};
}

uint32_t LinkAwaitBytes(LinkWait* wait) {
  for (;;) {
    if (wait->woken) {
      // The store that woke the pause came before the time-out (the pause
      // ends well before it): it stands for the time test.
      wait->woken = false;
      const uint32_t waiting = RingUsed();
      if (waiting > 0) return waiting;
      continue;
    }
    const uint32_t elapsed = static_cast<uint32_t>(WaitMicros() - wait->start);
    if (elapsed >= wait->timeout) return 0;
    const uint32_t waiting = RingUsed();
    if (waiting > 0) return waiting;
    wait->woken = LinkWaitForBytes(wait->timeout - elapsed);
  }
}

uint32_t LinkReceive(uint8_t* buffer, uint32_t count, uint32_t timeout) {
  LinkWait wait = StartLinkWait(timeout);
  uint32_t taken = 0;
  // One byte per look: the time is tested before every byte.
  while (taken < count && LinkAwaitBytes(&wait) > 0)
    if (RingTake(&buffer[taken])) ++taken;
  return taken;
}

bool LinkTakeByte(uint8_t* byte) {
  return RingTake(byte);
}

bool LinkExpect(const uint8_t* expected, uint32_t count, uint32_t timeout) {
  uint8_t answer[kMaxExpectedAnswer];
  if (count > kMaxExpectedAnswer) return false;
  if (LinkReceive(answer, count, timeout) != count) return false;
  return std::memcmp(answer, expected, count) == 0;
}
