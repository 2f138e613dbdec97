// Key codes of the Remote's keys and their names.
#pragma once

#include <cstdint>

constexpr uint16_t kKeyNameCount = 265;
// Indexed by key code; each name is 1 to 8 bytes.
extern const char* const kKeyNames[kKeyNameCount];

// The name of a key code. A code beyond the table (the key event's formula
// reaches 638) has no name: it is shown as "code <n>", never looked up.
const char* KeyName(uint16_t key_code);
