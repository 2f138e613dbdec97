// Connecting to the desk for a command: the link thread (the receive thread
// or the MAC dialog's reader) and the search under the desk's identities.
#pragma once

#include <cstdint>

#include "platform/win.h"

// Starts the thread procedure on the link thread, then searches the desk
// (vendor 0x1D2B product 3 for 5 s, in service mode product 1 for 2 s more).
// True when the link is open.
bool LinkConnect(LPTHREAD_START_ROUTINE thread_procedure);
// Stops the link thread and closes the pipes.
void LinkDisconnect();
// One step of a search ladder: passes of UsbOpen one after the other while
// the link is closed and less than `micros` have passed. The time is tested
// before every pass, so the first pass comes at once, and a step that begins
// with the link open makes none. True when the link is open.
bool SearchFor(int vendor, int product, uint32_t micros);

// The link thread: one at a time. StartLinkThread empties the receive ring
// before the thread runs. StopLinkThread tells the thread to stop, releases
// its blocked read and waits until it has ended.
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
