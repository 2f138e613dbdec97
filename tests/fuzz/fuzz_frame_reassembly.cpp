// Console-frame reassembly over arbitrary received bytes: it never runs past
// its frame buffer, and frames escaped the way the desk sends them come back
// byte for byte whatever surrounds them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "usblink/console_frame.h"

namespace {

FrameReassembly g_frame;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Arbitrary bytes: only the bounds matter.
  ResetFrameReassembly(&g_frame);
  for (size_t i = 1; i < size; ++i) {
    ReassembleByte(&g_frame, data[i]);
    Check(g_frame.length <= kMaxReceivedFrame);
    if (g_frame.length >= 2) Check(g_frame.bytes[0] == kFrameStart);
  }

  // A frame of the input's bytes (command not 0x80), escaped as on the wire
  // after some noise: the frame, once complete, equals what was sent.
  const size_t length = 2 + data[0] % 64;
  if (size < length + 1) return 0;
  std::vector<uint8_t> frame = {kFrameStart};
  frame.insert(frame.end(), data + 1, data + length);
  if (frame[1] == kFrameStart) frame[1] = 0x7F;
  std::vector<uint8_t> wire;
  for (size_t i = length; i < size && wire.size() < 16; ++i) wire.push_back(data[i] & 0x7F);
  wire.push_back(frame[0]);
  for (size_t i = 1; i < frame.size(); ++i) {
    wire.push_back(frame[i]);
    if (frame[i] == kFrameStart) wire.push_back(kFrameStart);
  }
  ResetFrameReassembly(&g_frame);
  for (uint8_t b : wire) ReassembleByte(&g_frame, b);
  Check(g_frame.length == frame.size());
  Check(std::memcmp(g_frame.bytes, frame.data(), frame.size()) == 0);
  return 0;
}
