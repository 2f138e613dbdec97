// Local dates and times as the program writes them: in the names of the
// failure records ("2026-03-14_09-30-05") and at the start of the MAC
// ledger's lines ("2026-03-14 09:30:05").
#pragma once

#include <cstddef>

#include "platform/win.h"

// The date, `between`, then the time with `within` between hours, minutes
// and seconds: "2026-03-14 09:30:05" for ' ' and ':'.
void FormatDateTime(char* out, size_t size, const SYSTEMTIME& time, char between, char within);
