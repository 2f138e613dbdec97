// Programming a Remote's or Receiver's processor through its on-chip boot
// program, byte by byte through the desk's bridge: synchronisation with 00
// at 19 200 bit/s, the inquiries and selections, the new bit rate of
// 250 000 bit/s, erase, and 128-byte rows.
#pragma once

#include <cstdint>

struct BootPort;

// Runs the whole dialogue and prints every step; ends with "<name> Updated"
// and the remove-jumpers text, or with the diagnostic of the first step that
// failed. The link must be open; the caller ends the bus use (BridgeEnd).
void BootUpdatePeripheral(const char* name, const uint8_t* image, uint32_t size);
// The boot programs' transport on the bus (bootprog/boot_program.h): a
// command in one 0x05 frame, every answer byte fetched with listens of its
// own (the shortest wait is one listen), row lines on the screen.
const BootPort& BusBootPort();
