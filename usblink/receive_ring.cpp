// The receive thread and the consumer's side of the receive ring.
#include "usblink/receive_ring.h"

#include <cstring>

#include "shell/prompts.h"
#include "usblink/console_frame.h"
#include "usblink/link_state.h"
#include "usblink/traffic_log.h"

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
      if (g_read_pipe == pipe) ClosePipes();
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
  RingDropAll();
}
