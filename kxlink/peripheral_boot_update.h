// Programming a Remote's or Receiver's processor through its on-chip boot
// program, byte by byte through the desk's bridge: synchronisation with 00
// at 19 200 bit/s, the inquiries and selections, the new bit rate of
// 250 000 bit/s, erase, and 128-byte rows.
#pragma once

#include <cstdint>

// Runs the whole dialogue and prints every step; ends with "<name> Updated"
// and the remove-jumpers text, or with the diagnostic of the first step that
// failed. The link must be open; the caller ends the bus use (BridgeEnd).
void BootUpdatePeripheral(const char* name, const uint8_t* image, uint32_t size);
