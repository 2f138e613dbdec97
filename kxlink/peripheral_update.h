// Updating a Remote or Receiver that runs its normal firmware, with the
// update packets of function 0x2 (kxlink/update_sequence.h).
#pragma once

#include <cstdint>

// Begin, erase of blocks 0 and 2 to 15, every non-blank 128-byte row outside
// block 1 (bytes 4096 to 8191), end; prints "...OK..." or, at the first
// answer that is not the ACK, "...ERROR...". The bridge must be at 250 000
// bit/s.
void UpdatePeripheral(uint8_t address, const uint8_t* image, uint32_t size);
