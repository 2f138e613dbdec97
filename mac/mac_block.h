// The station's MAC block as a text: "100000-17FFFF", the first and the
// last address (the last three bytes) that the PC may give, six hexadecimal
// digits of either case each, the first not above the last. Blanks around
// it, a line end and a UTF-8 byte-order mark are passed over. The program
// reads it from mac_block.txt in the per-machine folder; the installer
// checks its MACBLOCK property by the same rule before it writes that file.
#pragma once

#include <cstddef>
#include <cstdint>

// True, with the block's addresses, when the `length` bytes of `text` are
// such a block.
bool ParseMacBlock(const char* text, size_t length, uint32_t* first, uint32_t* last);
