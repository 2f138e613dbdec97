// Test controls of the stand-in clock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/winapi.h"

namespace kxp {
// Called when a PC is made: time 0, real or simulated.
void ResetClock(bool simulated, uint64_t counter_origin, bool has_counter,
                uint64_t sleep_granularity_micros = 0);
// True on the threads whose readings and sleeps move simulated time (the
// program's main thread, a test's thread).
bool AdvancesClockHere();
// Moves simulated time on from outside the program (devices act meanwhile).
void AdvanceClock(uint64_t micros);
// The most that one counter reading moves simulated time on (100 us unless
// told; 1 makes every reading cost exactly 1 us, so that a pause made of
// readings ends within a reading or two of its length). Until the next PC.
void SetLongestReadStep(uint64_t micros);
// How often the clock gave up waiting for a busy time source after 10 s of
// real time, since the process began: a test that costs real time.
int ClockGuardsSpent();
// How many counter readings moved simulated time on (the main thread's, a
// test thread's) since the PC was made: what a wait costs that looks at the
// clock instead of blocking.
uint64_t ClockReadings();
// Every Sleep of the program's main thread (or a test thread), in order.
std::vector<DWORD> SleepLog();
}  // namespace kxp
