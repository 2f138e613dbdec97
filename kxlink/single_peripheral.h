// The opening of every command that works with one peripheral in normal
// operation: the operator connects it, the bus goes to 250 000 bit/s, and
// discovery must find that peripheral alone on the bus.
#pragma once

#include <cstdint>

// Prints the bilingual `connect_prompt` (with the desk's name) and waits for
// ENTER, then sets the bus rate and discovers. True when exactly one
// peripheral answered and it is of `type`; its bus address is then in
// *address. The caller words the failure.
bool FindSinglePeripheral(const char* connect_prompt, uint8_t type, uint8_t* address);
