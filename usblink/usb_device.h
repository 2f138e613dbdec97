// Finding the desk among the USB devices and its two bulk pipes.
#pragma once

#include "platform/win.h"
#include "usblink/link_state.h"

// The pipes themselves (g_write_pipe, g_read_pipe, ClosePipes) are in
// link_state.h.

// Allocates the device-interface detail data (malloc; replaceable so that its
// failure can be exercised).
extern void* (*g_usb_allocate)(size_t size);

// Devices listed by one pass at most (the operator chooses one by a digit).
constexpr int kMaxListedDevices = 9;

// One search pass over the present devices of the desk's interface class for
// the USB identity (low 16 bits of each argument): lists every device whose
// path holds "vid_%04x&pid_%04x". When there is exactly one, opens both its
// pipes; when there are several, opens none and leaves the choice to the
// caller (UsbListedCount, UsbListedInstance, UsbOpenListed). A step that
// fails closes the link and ends the pass: its name ("SetupDiGetClassDevs",
// "SetupDiGetDeviceInterfaceDetail", "malloc", "CreateFile") is returned for
// the caller to report; NULL when none failed (found or not).
const char* UsbOpen(int vendor, int product);
// How many devices the last pass listed.
int UsbListedCount();
// The device instance id of a listed device ("USB\VID_1D2B&PID_0003\<serial>");
// valid until the next pass.
const char* UsbListedInstance(int index);
// Opens both pipes of a listed device; false (link closed) when either does
// not open, for instance because another program holds the device.
bool UsbOpenListed(int index);
// The link counts as open while the write pipe is open.
bool LinkOpen();
// Everything of usblink: the allocator, the link, its clocks and the
// traffic log's state.
// The instance id of the device whose pipes were opened last ("USB\VID_1D2B&
// PID_0003\5&1A2B&0&1"), kept after the pipes close; "" when none was since
// ForgetOpenedDesk.
const char* OpenedDeskInstance();
void ForgetOpenedDesk();
void ResetUsbState();
