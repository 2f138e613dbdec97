/*
 * Cuts an image into rows; copying and counting clip the last row alike, so their blank tests
 * agree.
 */
#include "usblink/image_rows.h"

#include <cstring>

bool IsBlank(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (bytes[i] != 0xFF) return false;
  return true;
}

bool CopyImageRow(uint8_t* to, const uint8_t* image, uint32_t size, uint32_t row, uint32_t length) {
  // Needs row <= size, or the subtraction wraps; size 1000, row 768, length 256 gives 232.
  const uint32_t available = size - row < length ? size - row : length;
  std::memcpy(to, image + row, available);
  std::memset(to + available, 0xFF, length - available);
  return !IsBlank(to, length);
}

uint64_t ImageRowBytes(const uint8_t* image, uint32_t size, uint32_t length) {
  uint64_t bytes = 0;
  for (uint32_t row = 0; row < size; row += length) {
    const uint32_t available = size - row < length ? size - row : length;
    // A partial row counts in full, as its copy is padded.
    if (!IsBlank(image + row, available)) bytes += length;
  }
  return bytes;
}
