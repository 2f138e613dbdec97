// Sending raw bytes to the desk through the write pipe.
#pragma once

#include <cstdint>

// Logs the bytes, then writes them; nothing at all while the link is closed.
// A failed write closes the link and drops the rest.
void LinkSend(const uint8_t* bytes, uint32_t count);
