// The receive thread and the receive ring between it and the main thread.
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "usblink/link_state.h"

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

// A consumer's wait on the ring, `timeout` microseconds from `start` (a
// reading of the wait clock). `woken`: bytes were stored while the last
// pause lasted.
struct LinkWait {
  uint32_t start;
  uint32_t timeout;
  bool woken;
};
// A wait that starts now (one reading of the wait clock), or one that
// started at an earlier reading.
LinkWait StartLinkWait(uint32_t timeout);
LinkWait ContinueLinkWait(uint32_t start, uint32_t timeout);
// The one wait of the ring's consumer: the count of bytes waiting that came
// within the wait, 0 once its time is up. While the ring is empty it pauses
// (LinkWaitForBytes: woken at the store, back for the paint service, the
// last tick polled). The time is tested before each return, except the one
// right after a store woke the pause: those bytes came within the wait. A
// consumer that tests the time before every byte takes one byte per call.
uint32_t LinkAwaitBytes(LinkWait* wait);

// Takes up to count bytes from the ring within the time-out (microseconds);
// returns how many it took. The time is tested before every byte.
uint32_t LinkReceive(uint8_t* buffer, uint32_t count, uint32_t timeout);
// Takes the next byte when one is waiting, without waiting or reading the
// clock; false when the ring is empty. For consumers that poll the ring and
// test their time-out only while it is empty.
bool LinkTakeByte(uint8_t* byte);
// The pause of a consumer that found the ring empty with `remaining`
// microseconds of its wait left: blocks until the receive thread stores
// bytes, but no longer than until a timer tick before the wait's end (the
// consumer polls that last stretch, so that its wait ends at its time
// exactly) and than until the wait clock's next service. True when bytes
// were stored meanwhile: they came within the wait, which ends before its
// time is up, so the caller may take them without reading the clock again.
bool LinkWaitForBytes(uint32_t remaining);
// Bytes received and not yet taken.
uint32_t LinkWaiting();
// The most bytes LinkExpect compares.
constexpr uint32_t kMaxExpectedAnswer = 16;
// True when `count` bytes (at most kMaxExpectedAnswer) came within the
// time-out (microseconds) and are the expected answer. The bytes taken are
// gone whether they match or not. They are compared as received, without
// reassembly: the answer must hold no 0x80 after its first byte, so that
// it reads the same on the wire.
bool LinkExpect(const uint8_t* expected, uint32_t count, uint32_t timeout);
// Drops every byte received but not yet taken, and every byte that the
// receive thread has already read and not yet stored (it is still logging
// them): nothing taken from the pipe before the call reaches the ring after
// it.
void DiscardInput();
// No discard counted, none being stored; only while no link thread runs.
void ResetDiscardState();
