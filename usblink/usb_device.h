// Finding the console on USB and its two pipes.
#pragma once

#include "platform/win.h"

extern HANDLE g_write_pipe;
extern HANDLE g_read_pipe;

void UsbOpen(int vendor, int product);
void UsbClose();
void ResetUsbState();
