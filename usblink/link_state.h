// The link's shared state, in one place: the desk's two pipes and the link
// thread (the receive thread or the MAC dialog's reader) with its number;
// the receive ring is in usblink/receive_ring.h. Discovery, the receive thread and the connection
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

// Pipes closed, no link thread, ring empty.
void ResetLinkState();
