// Building what the program sends, byte by byte into a fixed buffer: console
// frames (0x80, command, fields, Checksum8), the KX-LINK bridge's frames, the
// peripherals' packets on the bus (0x80, address byte, payload, Checksum7)
// and the boot programs' records. Counts, addresses and times in console
// frames are little-endian; the boot programs and the peripherals' update
// packets take their row addresses high byte first.
#pragma once

#include <array>
#include <cstdint>

#include "usblink/console_frame.h"

// The buffer being written and how many bytes it holds so far. The caller's
// buffer must have room for everything it puts.
struct FrameWriter {
  uint8_t* bytes;
  uint32_t length;
};

// Starts writing at the buffer's first byte, with nothing in it.
FrameWriter StartRecord(uint8_t* buffer);
// Starts a console frame: 0x80, then the command.
FrameWriter StartConsoleFrame(uint8_t* buffer, uint8_t command);
void PutByte(FrameWriter* writer, uint8_t value);
void PutBytes(FrameWriter* writer, const uint8_t* bytes, uint32_t count);
// A 32-bit field, low byte first.
void PutLittleEndian32(FrameWriter* writer, uint32_t value);
// A 32-bit field, high byte first.
void PutBigEndian32(FrameWriter* writer, uint32_t value);
// Appends the Checksum8 of everything written so far; returns the length.
uint32_t SealWithChecksum8(FrameWriter* writer);

// A console frame of a command and one code byte, sealed: 0x80, command,
// code, Checksum8. The updates' begin and end requests and the desk's
// acknowledgements are such frames.
constexpr uint32_t kCodeFrameLength = 4;
using CodeFrame = std::array<uint8_t, kCodeFrameLength>;
constexpr CodeFrame SealedCodeFrame(uint8_t command, uint8_t code) {
  CodeFrame frame = {kFrameStart, command, code, 0};
  frame[3] = Checksum8(frame.data(), 3);
  return frame;
}

// A peripheral packet on the KX-LINK bus: 0x80, the address byte (function
// in the high nibble, the peripheral's address in the low one), the
// payload, Checksum7.
FrameWriter StartBusPacket(uint8_t* buffer, uint8_t address_byte);
// The 8-bit sum of bytes 1 to length - 1, AND 0x7F: the leading 0x80 and
// anything from index length on are not counted, and the result is never
// 0x80.
constexpr uint8_t Checksum7(const uint8_t* packet, uint32_t length) {
  uint8_t sum = 0;
  for (uint32_t i = 1; i < length; ++i) sum = static_cast<uint8_t>(sum + packet[i]);
  return sum & 0x7F;
}
// Appends the Checksum7 of everything written so far; returns the length.
uint32_t SealWithChecksum7(FrameWriter* writer);

// The kilobyte frame of the console update (command 0x7F) and of the
// Vinculum update (command 0x00): 0x80, command, sub-command, the address
// low byte first, 1024 bytes, Checksum8.
constexpr uint32_t kFrameKilobyte = 1024;
constexpr uint32_t kKilobyteFrameLength = 7 + kFrameKilobyte + 1;
void BuildKilobyteFrame(uint8_t* frame, uint8_t command, uint8_t sub_command, uint32_t address,
                        const uint8_t* kilobyte);
