// The link threads' reader loop, the receive thread and the discard barrier.
#include "usblink/link_reader.h"

#include <atomic>

#include "usblink/link_state.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"

namespace {

// DiscardInput as a barrier: it raises the count of discards, then waits
// while the receive thread is storing a chunk. The thread notes the count
// as its read returns and stores the chunk only if it is unchanged once it
// has set `storing`. So a chunk read before a discard is either dropped by
// the thread or stored before the discard empties the ring. (A read that is
// returning at the very moment of the call counts as coming after it: the
// thread cannot tell its bytes from the answer to the request that follows.)
std::atomic<uint32_t> g_discards{0};
std::atomic<bool> g_storing{false};

}  // namespace

DWORD RunLinkReader(LPVOID parameter, const LinkReader& reader) {
  BeginLinkThread(parameter);
  uint8_t chunk[kReadChunk];
  HANDLE pipe = INVALID_HANDLE_VALUE;
  while (!LinkThreadStopping()) {
    pipe = g_read_pipe;
    if (pipe == INVALID_HANDLE_VALUE) {
      Sleep(1);  // waiting for UsbOpen, or for the stop after a failed read
      continue;
    }
    const uint32_t room = reader.room != nullptr ? reader.room() : kReadChunk;
    if (room == 0) {
      Sleep(1);  // the consumer has not taken its bytes yet
      continue;
    }
    DWORD got = 0;
    const BOOL ok = ReadFile(pipe, chunk, room < kReadChunk ? room : kReadChunk, &got, NULL);
    const uint32_t discards = g_discards;
    if (LinkThreadStopping()) break;
    if (!ok) {
      // Close the pipes this read failed on, not a newer pair.
      if (g_read_pipe == pipe) ClosePipes();
      continue;
    }
    if (got == 0) {
      Sleep(1);  // a read that brought nothing: a tick before the next
      continue;
    }
    if (!reader.take(chunk, got, discards)) break;
  }
  LinkThreadLeaving(pipe);
  return 0;
}

namespace {

// The receive thread's chunk: into the traffic log, then into the ring
// unless a discard came after the read returned.
bool StoreChunk(const uint8_t* bytes, uint32_t count, uint32_t discards_at_read) {
  LogTransfer("->PC", bytes, count);
  if (LinkThreadStopping()) return false;
  g_storing = true;
  const bool kept = g_discards == discards_at_read;
  if (kept) RingPublish(bytes, count);
  g_storing = false;
  // The wake comes after the barrier is lifted: the consumer it wakes may
  // take the bytes and discard before its next request at once, and must
  // not spin on this thread's signalling meanwhile.
  if (kept) RingWakeConsumer();
  return true;
}

// The ring was emptied by StartLinkThread before the thread began.
constexpr LinkReader kRingReader = {RingRoom, StoreChunk};

}  // namespace

DWORD WINAPI ReceiveThread(LPVOID parameter) {
  return RunLinkReader(parameter, kRingReader);
}

void DiscardInput() {
  ++g_discards;
  while (g_storing) {
    // The receive thread is storing a chunk; it is done in a moment.
  }
  RingDropAll();
}

void ResetDiscardState() {
  g_discards = 0;
  g_storing = false;
}
