// The receive ring between the receive thread and the main thread, and the
// main thread's waits on it.
#pragma once

#include <cstdint>

#include "platform/win.h"

// One producer (the receive thread) and one consumer (the main thread).
constexpr uint32_t kRingSize = 1024;

// RingStore stores count bytes (at most RingRoom), publishes each and wakes
// a waiting consumer; RingPublish does the first two and RingWakeConsumer
// the last, for a producer that has something to finish in between.
// RingTake takes the oldest byte, false when the ring is empty.
uint32_t RingRoom();
void RingStore(const uint8_t* bytes, uint32_t count);
void RingPublish(const uint8_t* bytes, uint32_t count);
void RingWakeConsumer();
bool RingTake(uint8_t* byte);
// Waits until the producer has stored bytes, at most `millis` (0: a look
// only); true when a store woke it. A store counts only while the consumer
// is waiting, so the producer pays for the signal only then; the consumer
// takes what is in the ring before it waits.
bool RingWaitForStore(DWORD millis);
// Moves the read index to the write index (the consumer's side).
void RingDropAll();
// Bytes waiting in the ring; true when the ring holds all it can (1023).
uint32_t RingUsed();
bool RingFull();
// Empties the ring; only while no receive thread runs.
void ResetReceiveRing();
// Makes the store signal, once (StartLinkThread); without it the consumer's
// waits are looks only.
void PrepareStoreSignal();
// The store signal forgotten and the ring empty (ResetLinkState).
void ResetRingState();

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
// (woken at the store, back for the paint service, the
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
// The most bytes LinkExpect compares.
constexpr uint32_t kMaxExpectedAnswer = 16;
// True when `count` bytes (at most kMaxExpectedAnswer) came within the
// time-out (microseconds) and are the expected answer. The bytes taken are
// gone whether they match or not. They are compared as received, without
// reassembly: the answer must hold no 0x80 after its first byte, so that
// it reads the same on the wire.
bool LinkExpect(const uint8_t* expected, uint32_t count, uint32_t timeout);
