// Programming the desk's processor through its on-chip boot program (the
// desk with its BOOT jumper set, seen on USB as 0x045B/0x0025).
#pragma once

#include <cstdint>

// Identifies the device, sets clock and bit rate, has the user flash erased
// and programs every non-blank row of the image; then asks the operator to
// restart the desk. True when the device confirmed the end record.
bool BootUpdateConsole(const char* name, const uint8_t* image, uint32_t size);
