// The send path's time limit. The pipes are synchronous, and a write waits
// for as long as the desk does not take the data; a watchdog thread cancels
// a write that has not completed within kWriteLimitMillis, and the write
// then fails like any other failed write.
#pragma once

#include <cstdint>

#include "platform/win.h"

// The longest frame on the wire is a console update frame of 1032 bytes,
// 2063 once every 0x80 in it is doubled. The slowest a desk takes data is
// when it passes it on to the KX-LINK bus at 9600 bit/s, 960 bytes a second
// with start and stop bits: 2063 bytes take 2.15 s there. Ten seconds leave
// more than four times that, and a desk that has not taken a frame by then
// has stopped taking data.
constexpr DWORD kWriteLimitMillis = 10000;

// Starts the watchdog for writes of the calling thread; it waits until the
// watchdog runs. Stopping ends it. Both on the thread that sends.
void StartWriteWatchdog();
void StopWriteWatchdog();
// Around every write: true when the write is watched (the watchdog runs and
// this is its thread). After the write, EndWatchedWrite returns only when no
// cancel can reach a later call any more.
bool BeginWatchedWrite();
void EndWatchedWrite();
void ResetWriteWatchdogState();
