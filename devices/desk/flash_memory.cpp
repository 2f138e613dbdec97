/*
 * Models flash cells in a byte vector under a mutex: erasing sets bytes to 0xFF and programming
 * ANDs new bytes into old ones, keeping a record of writes that needed a cleared bit set again.
 */
#include "devices/desk/flash_memory.h"

#include <algorithm>

#include "devices/locked.h"

namespace kxdev {

FlashMemory::FlashMemory(uint32_t size) : size_(size), cells_(size, 0xFF) {}

void FlashMemory::Load(const std::vector<uint8_t>& contents) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fill(cells_.begin(), cells_.end(), 0xFF);
  std::copy_n(contents.begin(), std::min<size_t>(contents.size(), size_), cells_.begin());
}

void FlashMemory::Erase(uint32_t address, uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address >= size_) return;
  count = std::min(count, size_ - address);
  std::fill_n(cells_.begin() + address, count, 0xFF);
}

bool FlashMemory::Program(uint32_t address, const uint8_t* bytes, uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Subtracting avoids the wrap of address + count, where 0xFFFFFC00 + 0x400 would give 0.
  if (address > size_ || count > size_ - address) return false;
  bool clean = true;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t& cell = cells_[address + i];
    // Finds bits wanted as 1 where the cell has 0: 0x1F over 0xF0 leaves 0x0F, so the address is
    // noted and the cell becomes 0x10.
    if ((bytes[i] & ~cell) != 0) {
      clean = false;
      unerased_.push_back(address + i);
    }
    cell &= bytes[i];
  }
  programmed_ += count;
  return clean;
}

std::vector<uint8_t> FlashMemory::Contents() const {
  return LockedCopy(mutex_, cells_);
}

std::vector<uint32_t> FlashMemory::UnerasedWrites() const {
  return LockedCopy(mutex_, unerased_);
}

uint64_t FlashMemory::BytesProgrammed() const {
  return LockedCopy(mutex_, programmed_);
}

}  // namespace kxdev
