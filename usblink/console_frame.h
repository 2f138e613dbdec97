// Console frames: 0x80, a command, its fields, and a Checksum8 byte that
// makes all bytes add up to 0 modulo 256. On the wire every 0x80 after the
// first byte is doubled; receivers rebuild frames with FrameReassembly.
#pragma once

#include <cstdint>

constexpr uint8_t kFrameStart = 0x80;

// 256 minus the byte sum, modulo 256.
constexpr uint8_t Checksum8(const uint8_t* bytes, uint32_t count) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(0u - sum);
}
// The one escaping rule, for console frames and for the KX-LINK bus alike:
// copies a frame of count bytes (at least 1) into out, byte 0 unchanged and
// every later 0x80 twice. Writes no more than room bytes (stopping before a
// byte whose escaped form would not fit) and returns how many it wrote;
// *needed, when given, receives the length of the whole escaped frame.
uint32_t EscapeFrame(const uint8_t* frame, uint32_t count, uint8_t* out, uint32_t room,
                     uint32_t* needed);
// Sends a frame of count bytes (at least 1), every 0x80 after byte 0 doubled.
void SendEscaped(const uint8_t* frame, uint32_t count);

// Longest frame a receiver rebuilds (a KX-LINK bus data frame has 259 bytes);
// a longer one is abandoned.
constexpr uint32_t kMaxReceivedFrame = 1040;

// The state of one receiver's reassembly: whether the last byte was a 0x80
// not yet paired, and the frame being built (length 0: no frame open).
struct FrameReassembly {
  bool escape;
  uint32_t length;
  uint8_t bytes[kMaxReceivedFrame];
};

// Escape flag clear, no frame open.
void ResetFrameReassembly(FrameReassembly* frame);
// Feeds one received byte:
//   0x80 with the flag clear: sets the flag;
//   0x80 with the flag set: a data byte 0x80, appended when a frame is open;
//   another byte with the flag set: a new frame 0x80, byte (any partial frame
//     is abandoned);
//   another byte with the flag clear: appended when a frame is open.
// After every byte the receiver applies its own completion test and, on
// completion, calls ResetFrameReassembly.
void ReassembleByte(FrameReassembly* frame, uint8_t byte);
