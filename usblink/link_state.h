// The link's shared state, in one place: the desk's two pipes, the link
// thread (the receive thread or the MAC dialog's reader) with its number,
// and the receive ring. Discovery, the receive thread and the connection
// ladder all build on this and on nothing of each other.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win.h"

// ---- the pipes
// PIPE00 carries everything sent to the desk, PIPE01 everything it sends.
// Closed is INVALID_HANDLE_VALUE. Each handle is one word that is marked
// closed before it is closed, so that the receive thread never sees a handle
// that has been released.
extern std::atomic<HANDLE> g_write_pipe;
extern std::atomic<HANDLE> g_read_pipe;

// Closes whichever pipe is open; harmless when both are closed.
void ClosePipes();

// ---- the link thread
// One at a time. StartLinkThread empties the receive ring before the thread
// runs. StopLinkThread tells the thread to stop, releases its blocked read
// and waits until it has ended.
// The thread gets its own number as parameter; a link thread procedure
// passes it to BeginLinkThread first. The stop is bounded: a thread whose
// read ignores cancellation is given up after 1 s, its read pipe marked
// closed and left for the thread to close when its read returns.
void StartLinkThread(LPTHREAD_START_ROUTINE thread_procedure);
void StopLinkThread();
void BeginLinkThread(LPVOID parameter);
// Polled by link threads after every read and before they touch the ring.
bool LinkThreadStopping();
// Called by a stopping link thread as it leaves, with the pipe it last read.
void LinkThreadLeaving(HANDLE pipe);
// Closes both pipes from any thread of the program without ever closing a
// pipe that the link thread is blocked in (Windows would not end that read
// and may hang the close): the link thread is stopped first and started
// again to wait for the next open.
void CloseLink();
// True on the link thread while it is being stopped: its unfinished work
// (a traffic-log entry) is dropped.
bool LinkThreadShouldDrop();
void ResetLinkThreadState();

// ---- the receive ring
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

// Pipes closed, no link thread, ring empty.
void ResetLinkState();
