// The main thread's clock and delays. Micros is for the main thread only:
// other threads read CounterMicros (usblink/link_clock.h).
#pragma once

#include <cstdint>

uint32_t Micros();
// The clock's 100 ms look at the queue: one pending paint, the copy key, a
// close posted during programming; sent messages are answered by the look
// itself. Nothing else is dispatched. The key waits take it between looks.
void ServePaintLook();
void DelayMicros(uint32_t micros);
// The counter's frequency to be read again, and Micros installed as the
// link's wait clock (after ResetUsbState, which puts the counter clock there).
void ResetClockState();
