#include "usblink/console_frame.h"

#include "usblink/link_send.h"

namespace {
// The escape buffer: the longest frame sent (1032 bytes) needs 2063 bytes.
uint8_t g_escape_buffer[4096];
}  // namespace

uint32_t EscapeFrame(const uint8_t* frame, uint32_t count, uint8_t* out, uint32_t room,
                     uint32_t* needed) {
  uint32_t written = 0;
  uint32_t length = 0;
  bool fits = true;
  for (uint32_t i = 0; i < count; ++i) {
    // 80 00 00 80 becomes 80 00 00 80 80: the first byte stays single.
    const uint32_t width = (i > 0 && frame[i] == kFrameStart) ? 2 : 1;
    length += width;
    if (!fits || written + width > room) {
      // Stays false, so no later, narrower byte is written after a gap; the loop runs on only to
      // count length.
      fits = false;
      continue;
    }
    out[written++] = frame[i];
    if (width == 2) out[written++] = kFrameStart;
  }
  if (needed != nullptr) *needed = length;
  return written;
}

void SendEscaped(const uint8_t* frame, uint32_t count) {
  // Frames longer than the buffer can hold escaped are cut short rather
  // than written past its end (no frame of the system comes near).
  const uint32_t length =
      EscapeFrame(frame, count, g_escape_buffer, sizeof g_escape_buffer, nullptr);
  LinkSend(g_escape_buffer, length);
}
