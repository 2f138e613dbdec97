// Connecting to the desk for a command: the link thread (the receive thread
// or the MAC dialog's reader, whose life link_state.h keeps) and the search
// under the desk's identities.
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "usblink/link_state.h"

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
