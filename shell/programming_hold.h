// While a device is being programmed nothing may end the program: from an
// update's first erase or program request until its end (either way), a
// close request waits for the end, a shut-down or log-off is refused with a
// reason, and the PC does not go to sleep for idleness.
#pragma once

#include "platform/win.h"

// The update's first erase or program request is about to go out. A second
// call before EndProgramming changes nothing.
void BeginProgramming();
// The update has ended, well or not. A close that came meanwhile takes
// effect now, as any close during a command does. Harmless outside
// programming.
void EndProgramming();
bool ProgrammingNow();
// The window procedure's WM_CLOSE: true when the close is held (the title
// then says that the program closes after programming).
bool HoldCloseDuringProgramming();
// The transfer's waits look at the queue only for paint and the copy key: a
// close posted meanwhile (another program's WM_CLOSE, the taskbar's Close
// window) is taken from the queue here and held at once, so that the title
// says so during programming and not only after it.
void ServePostedClose();
// Alt+F4 (WM_SYSKEYDOWN of F4 with Alt) during programming is held as the
// close box is: true when held. Outside programming false (a command's key
// waits drop system keys).
bool HoldSystemKeyClose(const MSG& msg);
// WM_POWERBROADCAST: when the PC goes to sleep during programming
// (PBT_APMSUSPEND), a step line says so, the command is marked failed and
// its record is kept before the PC sleeps; after it wakes the command ends
// on its failure path (the link to the device does not survive the sleep),
// its final record replacing that one. Returns TRUE.
LRESULT OnPowerBroadcast(WPARAM event);
void ResetProgrammingHold();
// BeginProgramming was called since ForgetProgrammingBegan (the service
// history's "something went to the device").
bool ProgrammingBegan();
void ForgetProgrammingBegan();
