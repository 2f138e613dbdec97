// Clock, delays, keys and the one-message pump that keeps the window alive
// while a command runs.
#pragma once

#include <cstdint>

#include "platform/win.h"

constexpr int kKeyEnter = 13;
constexpr int kKeyRight = 39;

uint32_t Micros();
void DelayMicros(uint32_t micros);
bool KeyDown(int key);
int WaitKey(int first, int second);
void PumpMessages();
void ResetClockState();
