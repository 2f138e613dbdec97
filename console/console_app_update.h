// Updating a running desk through its application firmware.
#pragma once

#include <cstdint>

// Erases the desk's program flash and programs every non-blank kilobyte of
// the image; true when the desk acknowledged every request. The link must be
// open and the receive thread running.
bool ConsoleAppUpdate(const char* name, const uint8_t* image, uint32_t count);
