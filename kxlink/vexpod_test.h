// Test Vexpod (command 110): the Vexpod's status, polled through the bridge,
// one terminal line per change until ENTER.
#pragma once

#include <cstdint>

constexpr int kVexpodStatusSize = 10;

// The Vexpod status most recently printed: time fields 1 to 4, time mode,
// EXT flags, GR, MD, AG, PWR. All 0 at program start; a test neither clears
// it at its start nor at its end.
extern uint8_t g_last_vexpod_status[kVexpodStatusSize];

// The procedure of menu command 110: the read-out over the open link; the
// session around it ends the bus use (BridgeEnd).
void TestVexpodCommand();
// The last shown status as at program start.
void ResetVexpodTestState();
