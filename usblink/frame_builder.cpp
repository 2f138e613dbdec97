/*
 * Lays out frames in the caller's buffer through a FrameWriter, whose length is both the next
 * index and the count a seal sums over. A start call therefore comes first, the fields follow in
 * wire order, and the seal goes last. The bytes stay unescaped here; SendEscaped doubles later
 * 0x80 bytes.
 */
#include "usblink/frame_builder.h"

#include <cstring>

FrameWriter StartRecord(uint8_t* buffer) {
  return FrameWriter{buffer, 0};
}

FrameWriter StartConsoleFrame(uint8_t* buffer, uint8_t command) {
  FrameWriter writer = StartRecord(buffer);
  PutByte(&writer, kFrameStart);
  PutByte(&writer, command);
  return writer;
}

void PutByte(FrameWriter* writer, uint8_t value) {
  writer->bytes[writer->length++] = value;
}

void PutBytes(FrameWriter* writer, const uint8_t* bytes, uint32_t count) {
  if (count == 0) return;  // a frame without fields may pass no bytes at all
  std::memcpy(writer->bytes + writer->length, bytes, count);
  writer->length += count;
}

void PutLittleEndian32(FrameWriter* writer, uint32_t value) {
  for (int i = 0; i < 4; ++i) PutByte(writer, static_cast<uint8_t>(value >> (8 * i)));
}

void PutBigEndian32(FrameWriter* writer, uint32_t value) {
  // Shifts by 24, 16, 8, 0: 0x00012400 is stored as 00 01 24 00.
  for (int i = 0; i < 4; ++i) PutByte(writer, static_cast<uint8_t>(value >> (24 - 8 * i)));
}

uint32_t SealWithChecksum8(FrameWriter* writer) {
  // The sum is taken before PutByte raises the length, so it excludes its own byte: 80 7F 00 gets
  // 01.
  PutByte(writer, Checksum8(writer->bytes, writer->length));
  return writer->length;
}

FrameWriter StartBusPacket(uint8_t* buffer, uint8_t address_byte) {
  FrameWriter writer = StartRecord(buffer);
  PutByte(&writer, kFrameStart);
  PutByte(&writer, address_byte);
  return writer;
}

uint32_t SealWithChecksum7(FrameWriter* writer) {
  // Skips byte 0: 80 12 70 sums to 0x82 and gets 02.
  PutByte(writer, Checksum7(writer->bytes, writer->length));
  return writer->length;
}

void BuildKilobyteFrame(uint8_t* frame, uint8_t command, uint8_t sub_command, uint32_t address,
                        const uint8_t* kilobyte) {
  // The frame buffer must hold kKilobyteFrameLength bytes, 1032.
  FrameWriter writer = StartConsoleFrame(frame, command);
  PutByte(&writer, sub_command);
  PutLittleEndian32(&writer, address);
  PutBytes(&writer, kilobyte, kFrameKilobyte);
  SealWithChecksum8(&writer);
}
