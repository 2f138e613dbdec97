// Updating the Vexpod from its processor's boot mode, in two stages through
// the bridge: at 9600 bit/s the boot program takes the boot record (the
// loader) byte by byte, every byte echoed; at 250 000 bit/s the loader takes
// the image as the peripheral at bus address 14 (begin, 64-byte rows, end).
#pragma once

#include <cstdint>

// The boot program's answer to the start byte 55, once its flash is erased
// (every other byte it echoes).
constexpr uint8_t kVexpodSyncReply = 0xAA;

// Runs both stages and prints the outcome ("%s Updated" or "...ERROR %s..."
// with the label of the failed step). The Vexpod must be in boot mode; the
// caller sends BridgeEnd afterwards. The bridge is left at 9600 bit/s after
// a failure of the first stage, else at 250 000 bit/s.
void UpdateVexpod(const char* name, const uint8_t* boot_record, uint16_t boot_size,
                  const uint8_t* image, uint16_t image_size);

// Update Vexpod (109): the jumper prompt, then both stages over the open
// link with the bridge in use, no discovery; the session around it
// (app/command_dispatch.cpp) connects, writes the header, ends the bus use
// (BridgeEnd) and disconnects.
void UpdateVexpodCommand();
