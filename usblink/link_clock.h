// The link's clocks. The counter clock is the performance counter in
// microseconds and nothing else: it paints nothing and raises no error box,
// so any thread may read it (the receive thread's and the send path's time
// stamps in the traffic log). The wait clock is what the link's waits on the
// main thread read (LinkReceive and those built on it): the program sets it
// to its own clock, which also keeps the window drawn; it is the counter
// clock until then.
#pragma once

#include <cstdint>

// Reads the counter's frequency the first time; false when the PC has none.
bool CounterAvailable();
// Microseconds since the counter's origin, wrapping at 2^32; 0 without a
// counter.
uint32_t CounterMicros();

using WaitClock = uint32_t (*)();
void SetWaitClock(WaitClock clock);
uint32_t WaitMicros();
// How long a waiting thread may block before it must read the wait clock
// again (the program's clock serves the window then), in microseconds from
// the clock's last reading; no limit until the program sets one.
using WaitServiceDue = uint32_t (*)();
void SetWaitServiceDue(WaitServiceDue due);
uint32_t WaitMicrosUntilService();

// The frequency not yet read; the wait clock back to the counter clock.
void ResetLinkClock();
