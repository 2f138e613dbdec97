// An image in rows: the unit of flash that an update sends at a time, where
// a row that is all 0xFF (erased flash) is not sent at all.
#pragma once

#include <cstdint>

// True when every byte is 0xFF (also for count 0).
bool IsBlank(const uint8_t* bytes, uint32_t count);
// Copies the `length` bytes of the image (of `size` bytes) that start at
// `row` into `to`. The last, partial row is completed with 0xFF, the value
// of erased flash, so nothing beyond the image is read and the blank test
// sees only image bytes. False when the row is blank.
bool CopyImageRow(uint8_t* to, const uint8_t* image, uint32_t size, uint32_t row, uint32_t length);
// The bytes CopyImageRow would hand out, row by row, for an image of `size`
// bytes in rows of `length`: `length` for every row that is not blank.
uint64_t ImageRowBytes(const uint8_t* image, uint32_t size, uint32_t length);
