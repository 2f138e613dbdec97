// The one loop of every link thread, the receive thread that feeds the
// traffic log and the receive ring, and the discard that is a barrier for
// bytes the thread has read and not yet stored.
#pragma once

#include <cstdint>

#include "platform/win.h"

// The most the receive thread asks of the read pipe at once.
constexpr uint32_t kReadChunk = 256;

// The one loop of every link thread: waits for the read pipe, reads it in
// chunks of at most kReadChunk bytes (and at most `room`, when given; 0
// waits a tick), closes the pipes that a read failed on, and hands every
// chunk that brought bytes to `take`, with the count of discards
// (DiscardInput) as the read returned; `take` returns false to end the
// thread. Runs until the thread is stopped (StopLinkThread).
struct LinkReader {
  uint32_t (*room)();
  bool (*take)(const uint8_t* bytes, uint32_t count, uint32_t discards_at_read);
};
DWORD RunLinkReader(LPVOID parameter, const LinkReader& reader);

// The link loop into the traffic log and the receive ring.
DWORD WINAPI ReceiveThread(LPVOID parameter);

// Drops every byte received but not yet taken, and every byte that the
// receive thread has already read and not yet stored (it is still logging
// them): nothing taken from the pipe before the call reaches the ring after
// it.
void DiscardInput();
// No discard counted, none being stored; only while no link thread runs.
void ResetDiscardState();
