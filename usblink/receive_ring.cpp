// The receive ring has one producer (the receive thread) and one consumer
// (the main thread) and no lock: each index is written by one thread only,
// always as one store of the wrapped value. The producer stores a byte before
// it publishes the advanced write index (release); the consumer reads the
// write index (acquire) before it reads the byte. The producer never passes
// the read index: when the ring is full it leaves the bytes in the pipe and
// waits for room.
#include "usblink/receive_ring.h"

#include <atomic>
#include <cstring>

#include "shell/prompts.h"
#include "usblink/console_frame.h"
#include "usblink/link_connect.h"
#include "usblink/traffic_log.h"
#include "usblink/usb_device.h"

namespace {

uint8_t g_receive_ring[kRingSize];
std::atomic<uint32_t> g_ring_write{0};
std::atomic<uint32_t> g_ring_read{0};

}  // namespace

uint32_t RingRoom() {
  const uint32_t w = g_ring_write.load(std::memory_order_relaxed);
  const uint32_t r = g_ring_read.load(std::memory_order_acquire);
  return (r - w - 1) & (kRingSize - 1);
}

void RingStore(const uint8_t* bytes, uint32_t count) {
  uint32_t w = g_ring_write.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; ++i) {
    g_receive_ring[w] = bytes[i];
    w = (w + 1) & (kRingSize - 1);
    g_ring_write.store(w, std::memory_order_release);
  }
}

bool RingTake(uint8_t* byte) {
  const uint32_t r = g_ring_read.load(std::memory_order_relaxed);
  if (r == g_ring_write.load(std::memory_order_acquire)) return false;
  *byte = g_receive_ring[r];
  g_ring_read.store((r + 1) & (kRingSize - 1), std::memory_order_release);
  return true;
}

DWORD WINAPI ReceiveThread(LPVOID parameter) {
  BeginLinkThread(parameter);
  // The ring was emptied by StartLinkThread before this thread began.
  uint8_t chunk[kReadChunk];
  HANDLE pipe = INVALID_HANDLE_VALUE;
  while (!LinkThreadStopping()) {
    pipe = g_read_pipe;
    if (pipe == INVALID_HANDLE_VALUE) {
      Sleep(1);  // waiting for UsbOpen
      continue;
    }
    const uint32_t room = RingRoom();
    if (room == 0) {
      Sleep(1);  // the main thread has not taken its bytes yet
      continue;
    }
    DWORD got = 0;
    const BOOL ok = ReadFile(pipe, chunk, room < kReadChunk ? room : kReadChunk, &got, NULL);
    if (LinkThreadStopping()) break;
    if (!ok) {
      // Close the pipes this read failed on, not a newer pair.
      if (g_read_pipe == pipe) UsbClose();
      continue;
    }
    if (got == 0) continue;
    LogTransfer("->PC", chunk, got);
    if (LinkThreadStopping()) break;
    RingStore(chunk, got);
  }
  LinkThreadLeaving(pipe);
  return 0;
}

uint32_t LinkReceive(uint8_t* buffer, uint32_t count, uint32_t timeout) {
  const uint32_t start = Micros();
  uint32_t taken = 0;
  while (taken < count) {
    if (static_cast<uint32_t>(Micros() - start) >= timeout) break;
    if (RingTake(&buffer[taken])) ++taken;
  }
  return taken;
}

bool LinkTakeByte(uint8_t* byte) {
  return RingTake(byte);
}

int LinkWaitAck(uint32_t timeout) {
  uint8_t byte = 0;
  return LinkReceive(&byte, 1, timeout) == 1 && byte == 0x06 ? 0 : 1;
}

int ExpectMarker(uint32_t timeout, int which) {
  uint8_t marker[4];
  if (LinkReceive(marker, 4, timeout) != 4) return 1;
  const uint8_t* expected = which == 0 ? kConsoleAck : kVinculumAck;
  return std::memcmp(marker, expected, 4) == 0 ? 0 : 1;
}

void DiscardInput() {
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
}
