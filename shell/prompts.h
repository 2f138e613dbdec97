// The main thread's clock, delays, keys and the one-message pump that keep
// the window alive while a command runs. Micros is for the main thread only:
// other threads read CounterMicros (usblink/link_clock.h).
#pragma once

#include <cstdint>

#include "platform/win.h"

constexpr int kKeyEnter = 13;
constexpr int kKeyRight = 39;

uint32_t Micros();
void DelayMicros(uint32_t micros);
bool KeyDown(int key);
int WaitKey(int first, int second);
// Sleeps until a message comes for the window or a moment has passed, then
// takes the paint service's look (ServePaintLook): the pause of every loop
// that looks at the keys, instead of looking without pause.
void AwaitInput();
// The clock's 100 ms look at the queue: one pending paint, the copy key, a
// close posted during programming; sent messages are answered by the look
// itself. Nothing else is dispatched.
void ServePaintLook();
// Handles at most one message; false when none was waiting.
bool PumpMessages();
// The counter's frequency to be read again, and Micros installed as the
// link's wait clock (after ResetUsbState, which puts the counter clock there).
void ResetClockState();
