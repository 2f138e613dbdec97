// Programming the desk's processor through its on-chip boot program (the
// desk with its BOOT jumper set, seen on USB as 0x045B/0x0025).
#pragma once

#include <cstdint>

// The desk's boot program's waits: for an answer, for the erase of the user
// flash, and for a programming record, which grows with the row.
constexpr uint32_t kDeskBootAnswerMicros = 200000;
constexpr uint32_t kDeskBootEraseMicros = 60200000;
constexpr uint32_t DeskBootRowMicros(uint32_t unit) {
  return unit * 30000 / 128 + kDeskBootAnswerMicros;
}

// Identifies the device, sets clock and bit rate, has the user flash erased
// and programs every non-blank row of the image; then asks the operator to
// restart the desk. True when the device confirmed the end record.
bool BootUpdateConsole(const char* name, const uint8_t* image, uint32_t size);
