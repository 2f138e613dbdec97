// The desk's program flash as the hardware behaves: erased bytes read 0xFF,
// programming can only clear bits, and an attempt to program a byte that
// would need a bit set again is noted (the result is what the cells hold:
// old AND new). Shared by the desk's firmware and its boot program, which
// write the same flash. A peripheral's flash is smaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kxdev {

class FlashMemory {
 public:
  static constexpr uint32_t kSize = 1048576;  // the desk's

  explicit FlashMemory(uint32_t size = kSize);
  uint32_t Size() const { return size_; }
  // Fills the flash with an old firmware (bytes as given, 0xFF beyond).
  void Load(const std::vector<uint8_t>& contents);
  void Erase(uint32_t address, uint32_t count);
  // Programs the bytes; false when the range leaves the flash or some byte
  // was not erased enough (a 0 bit that should become 1).
  bool Program(uint32_t address, const uint8_t* bytes, uint32_t count);

  std::vector<uint8_t> Contents() const;
  // Addresses of bytes programmed over unerased cells, in order.
  std::vector<uint32_t> UnerasedWrites() const;
  uint64_t BytesProgrammed() const;

 private:
  mutable std::mutex mutex_;
  uint32_t size_;
  std::vector<uint8_t> cells_;
  std::vector<uint32_t> unerased_;
  uint64_t programmed_ = 0;
};

}  // namespace kxdev
