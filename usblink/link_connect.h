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
void StartLinkThread(LPTHREAD_START_ROUTINE thread_procedure);
void StopLinkThread();
// Polled by link threads after every read and before they touch the ring.
bool LinkThreadStopping();
// True on the link thread while it is being stopped: its unfinished work
// (a traffic-log entry) is dropped.
bool LinkThreadShouldDrop();
void ResetLinkThreadState();
