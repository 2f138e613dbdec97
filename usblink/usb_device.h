// Finding the desk among the USB devices and its two bulk pipes.
#pragma once

#include <atomic>

#include "platform/win.h"

// The desk's pipes: PIPE00 carries everything sent to the desk, PIPE01
// everything it sends. Closed is INVALID_HANDLE_VALUE. Each handle is one
// word that is marked closed before it is closed, so that the receive thread
// never sees a handle that has been released.
extern std::atomic<HANDLE> g_write_pipe;
extern std::atomic<HANDLE> g_read_pipe;

// Allocates the device-interface detail data (malloc; replaceable so that its
// failure can be exercised).
extern void* (*g_usb_allocate)(size_t size);

// One search pass over the present devices of the desk's interface class for
// the USB identity (low 16 bits of each argument); opens both pipes of the
// first device whose path holds "vid_%04x&pid_%04x".
void UsbOpen(int vendor, int product);
// Closes whichever pipe is open; harmless when both are closed.
void UsbClose();
// The link counts as open while the write pipe is open.
bool LinkOpen();
void ResetUsbState();
