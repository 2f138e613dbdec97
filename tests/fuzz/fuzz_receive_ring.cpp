// The receive ring under stores and takes of random sizes: it never holds
// more than 1023 bytes, never overwrites an unread byte, and hands the bytes
// out in the order they came.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetReceiveRing();
  std::deque<uint8_t> model;
  uint8_t next = 0;
  uint8_t chunk[kReadChunk];
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint32_t count = data[i + 1] | (data[i] & 0x7F) << 8;
    if (data[i] & 0x80) {
      // The receive thread reads at most the room, at most one chunk.
      uint32_t n = count % (kReadChunk + 1);
      if (n > RingRoom()) n = RingRoom();
      for (uint32_t k = 0; k < n; ++k) chunk[k] = next++;
      RingStore(chunk, n);
      for (uint32_t k = 0; k < n; ++k) model.push_back(chunk[k]);
    } else {
      for (uint32_t k = 0; k < count % 1100; ++k) {
        uint8_t byte;
        const bool took = RingTake(&byte);
        Check(took == !model.empty());
        if (!took) break;
        Check(byte == model.front());
        model.pop_front();
      }
    }
    Check(RingUsed() == model.size());
    Check(RingRoom() == kRingSize - 1 - model.size());
    Check(RingFull() == (model.size() == kRingSize - 1));
  }
  return 0;
}
