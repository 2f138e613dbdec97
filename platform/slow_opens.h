// A disk (or a virus scanner) that holds up the opening of one file: each
// fopen of it by a program thread that does not move the clock (the receive
// thread) takes the given simulated time. While it waits, that thread counts
// as blocked, so the clock moves on without it: bytes a device sends
// meanwhile wait in the pipe, as they do on a PC whose disk is slow.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winapi.h"

namespace kxp {

// From now on, for the PC's life.
void SlowOpens(const std::string& windows_name, uint64_t micros);

// The stand-in's side.
void ResetSlowOpens();
// Called by fopen: waits out the delay when the file is slow to open.
void WaitIfSlowOpen(const std::string& host);
// A thread waiting in a slow open (with WorldMutex held).
bool ThreadInSlowOpen(DWORD thread_id);

}  // namespace kxp
