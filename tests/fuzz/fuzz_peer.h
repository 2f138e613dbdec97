// A peer for the fuzz targets: it answers the n-th write of the PC with
// the n-th piece of the fuzzer's input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/usb_control.h"

namespace kxfuzz {

// Answers the n-th write of the PC with the n-th piece of the input: a
// length byte, then that many bytes.
class FuzzPeer : public kxp::UsbFunction {
 public:
  FuzzPeer(const uint8_t* data, size_t size) : data_(data, data + size) {}
  void FromHost(const uint8_t*, size_t, uint64_t now) override {
    if (at_ >= data_.size()) return;
    const size_t length = data_[at_];
    ++at_;
    const size_t n = std::min(length, data_.size() - at_);
    out_.insert(out_.end(), data_.begin() + static_cast<std::ptrdiff_t>(at_),
                data_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    due_ = now + 50;
  }
  uint64_t NextToHost() override { return out_.empty() ? UINT64_MAX : due_; }
  size_t ToHost(uint64_t now, uint8_t* out, size_t max) override {
    if (now < due_) return 0;
    const size_t n = std::min(max, out_.size());
    std::copy_n(out_.begin(), n, out);
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }

 private:
  std::vector<uint8_t> data_;
  std::vector<uint8_t> out_;
  size_t at_ = 0;
  uint64_t due_ = 0;
};

}  // namespace kxfuzz
