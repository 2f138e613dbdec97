#include "kxlink/bridge.h"

#include <cstring>

#include "usblink/frame_builder.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"
#include "shell/main_clock.h"

PeripheralTable g_peripherals;
BusData g_bus_data;
FrameReassembly g_packet_collector;
TransmitBuffer g_transmit_buffer;

namespace {

constexpr uint32_t kTransmitMicrosPerByte = 100;
constexpr uint32_t kDiscoveryWindowMicros = 32000;
constexpr uint32_t kLongestPacket = 255;  // escaped, as one 0x05 frame carries it

// The 0x07 frame being rebuilt from the receive ring.
FrameReassembly g_answer;
// Start, command and length, up to 255 bytes to send, then the checksum.
uint8_t g_transmit_frame[3 + 255 + 1];

uint8_t FunctionOf(uint8_t address_byte) {
  return address_byte & 0xF0;
}

// True when the frame being built is a whole 0x07 frame with a good
// checksum. A frame that can no longer complete is closed, so that nothing
// until the next frame start is taken for it.
bool AnswerComplete(FrameReassembly* frame) {
  if (frame->length < 2) return false;
  if (frame->bytes[1] != kBridgeCommandBusData) {
    frame->length = 0;
    return false;
  }
  if (frame->length < 3) return false;
  const uint32_t length = frame->bytes[2];
  // Start, command, length and checksum add 4 to the data: with 2 data bytes the frame is 6 long
  // and its checksum stands at index 5.
  if (frame->length < length + 4) return false;
  if (Checksum8(frame->bytes, length + 3) == frame->bytes[length + 3]) return true;
  frame->length = 0;
  return false;
}

}  // namespace

bool FeedNextBusByte() {
  if (g_bus_data.read_position >= g_bus_data.length) return false;
  ReassembleByte(&g_packet_collector, g_bus_data.bytes[g_bus_data.read_position++]);
  return true;
}

void BridgeSetBaud(uint32_t bit_rate) {
  uint8_t frame[kBitRateFrameLength];
  FrameWriter writer = StartConsoleFrame(frame, kBridgeCommandBitRate);
  PutLittleEndian32(&writer, bit_rate);
  SealWithChecksum8(&writer);
  SendEscaped(frame, sizeof frame);
  DelayMicros(kBridgePauseMicros);
}

void BridgeTransmit(const uint8_t* bytes, uint8_t length) {
  FrameWriter writer = StartConsoleFrame(g_transmit_frame, kBridgeCommandTransmit);
  PutByte(&writer, length);
  PutBytes(&writer, bytes, length);
  SendEscaped(g_transmit_frame, SealWithChecksum8(&writer));
  DelayMicros(length * kTransmitMicrosPerByte + kBridgePauseMicros);
}

void BridgeReceive(uint8_t max_count, uint32_t window_micros) {
  uint8_t frame[kListenFrameLength];
  FrameWriter writer = StartConsoleFrame(frame, kBridgeCommandListen);
  PutByte(&writer, max_count);
  PutLittleEndian32(&writer, window_micros);
  SealWithChecksum8(&writer);
  DiscardInput();  // nothing of earlier traffic is taken for the answer
  SendEscaped(frame, sizeof frame);
  ResetFrameReassembly(&g_packet_collector);
  g_bus_data.length = 0;
  g_bus_data.read_position = 0;

  ResetFrameReassembly(&g_answer);
  // The limit holds whether or not bytes keep coming. The bytes waiting
  // when the time was tested came in time: they are taken as they are,
  // without reading the clock for each.
  LinkWait wait = StartLinkWait(window_micros + kBridgePauseMicros);
  for (;;) {
    uint32_t waiting = LinkAwaitBytes(&wait);
    if (waiting == 0) return;  // the bus data stay empty
    for (; waiting > 0; --waiting) {
      uint8_t byte;
      if (!LinkTakeByte(&byte)) break;
      ReassembleByte(&g_answer, byte);
      if (!AnswerComplete(&g_answer)) continue;
      g_bus_data.length = g_answer.bytes[2];
      std::memcpy(g_bus_data.bytes, g_answer.bytes + 3, g_bus_data.length);
      return;
    }
  }
}

void BridgeEnd() {
  uint8_t frame[kBridgeEndFrameLength];
  FrameWriter writer = StartConsoleFrame(frame, kBridgeCommandEnd);
  SendEscaped(frame, SealWithChecksum8(&writer));
}

bool SendPeripheralPacket(const uint8_t* packet, uint32_t length) {
  uint32_t needed = 0;
  g_transmit_buffer.length =
      EscapeFrame(packet, length, g_transmit_buffer.bytes, sizeof g_transmit_buffer.bytes, &needed);
  if (needed > kLongestPacket) return false;
  BridgeTransmit(g_transmit_buffer.bytes, static_cast<uint8_t>(g_transmit_buffer.length));
  return true;
}

void DiscoverPeripherals() {
  uint8_t request[3];  // 80 E0 60
  FrameWriter writer = StartBusPacket(request, kFunctionDiscovery);
  SendPeripheralPacket(request, SealWithChecksum7(&writer));
  BridgeReceive(255, kDiscoveryWindowMicros);
  g_peripherals.count = 0;
  while (FeedNextBusByte()) {
    if (g_packet_collector.length < kDiscoveryAnswerLength) continue;
    const uint8_t* answer = g_packet_collector.bytes;
    if (FunctionOf(answer[1]) == kFunctionDiscoveryAnswer && Checksum7(answer, 5) == answer[5] &&
        g_peripherals.count < kMaxPeripherals) {
      PeripheralRecord& record = g_peripherals.records[g_peripherals.count++];
      record.address = answer[1] & 0x0F;
      record.type = answer[3];
      record.byte_a = answer[2];
      record.byte_b = answer[4];
    }
    g_packet_collector.length = 0;  // the bytes up to the next packet start are dropped
  }
}

// All the bus data are drained before the comparison, so an expected packet that is followed by
// another one does not count.
bool ExpectPeripheralPacket(const uint8_t* expected, uint8_t length) {
  while (FeedNextBusByte()) {
  }
  return g_packet_collector.length == length &&
         std::memcmp(g_packet_collector.bytes, expected, length) == 0;
}

// Bytes only collect here until a single or last one sends them, and they go out without bus
// escaping, 0x80 included.
void QueueBootByte(uint8_t value, BootBytePosition position) {
  if (position == kBootByteSingle || position == kBootByteFirst) g_transmit_buffer.length = 0;
  if (g_transmit_buffer.length < sizeof g_transmit_buffer.bytes)
    g_transmit_buffer.bytes[g_transmit_buffer.length++] = value;
  if (position == kBootByteSingle || position == kBootByteLast) {
    // One 0x05 frame carries at most 255 bytes.
    const uint32_t length =
        g_transmit_buffer.length < kLongestPacket ? g_transmit_buffer.length : kLongestPacket;
    BridgeTransmit(g_transmit_buffer.bytes, static_cast<uint8_t>(length));
  }
}

uint8_t BusReadByte() {
  return BusReadByteWait(kReadByteWindowMicros);
}

uint8_t BusReadByteWait(uint32_t timeout_micros) {
  for (uint32_t listens = timeout_micros / kReadByteWindowMicros; listens > 0; --listens) {
    BridgeReceive(1, kReadByteWindowMicros);
    if (g_bus_data.read_position < g_bus_data.length)
      return g_bus_data.bytes[g_bus_data.read_position++];
  }
  return 0xFF;
}

void ResetKxLinkState() {
  std::memset(&g_peripherals, 0, sizeof g_peripherals);
  std::memset(&g_bus_data, 0, sizeof g_bus_data);
  ResetFrameReassembly(&g_packet_collector);
  ResetFrameReassembly(&g_answer);
  g_transmit_buffer.length = 0;
}
