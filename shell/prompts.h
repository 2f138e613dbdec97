// The main thread's keys, key waits and the one-message pump that keep the
// window alive while a command runs; its clock is shell/main_clock.h.
#pragma once

#include <cstdint>

#include "platform/win.h"

constexpr int kKeyEnter = 13;
constexpr int kKeyRight = 39;

bool KeyDown(int key);
int WaitKey(int first, int second);
// Sleeps until a message comes for the window or a moment has passed, then
// takes the paint service's look (ServePaintLook, shell/main_clock.h): the pause of every loop
// that looks at the keys, instead of looking without pause.
void AwaitInput();
// Handles at most one message; false when none was waiting.
bool PumpMessages();
