// The start-up check of the console image against its sum trailer.
#pragma once

#include <cstdint>

// True when the 16-bit byte sum of the image equals the trailer (high byte
// first).
bool SumTrailerMatches(const uint8_t* bytes, uint32_t count, const uint8_t* trailer);
// Ends the program through FatalError when the embedded console image is
// damaged.
void CheckConsoleImage();
