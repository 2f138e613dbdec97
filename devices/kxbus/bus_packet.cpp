/*
 * Doubles each later 0x80 on the way out and pairs it again on the way in, so that a lone 0x80 can
 * only mark a packet's start.
 */
#include "devices/kxbus/bus_packet.h"

namespace kxdev {

namespace {

constexpr uint8_t kStart = 0x80;

}  // namespace

uint8_t PacketSum(const Bytes& bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 1; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum & 0x7F;
}

Bytes BusBytes(const Bytes& packet) {
  Bytes bus = {packet[0]};
  for (size_t i = 1; i < packet.size(); ++i) {
    bus.push_back(packet[i]);
    if (packet[i] == kStart) bus.push_back(kStart);
  }
  return bus;
}

Bytes PacketOnBus(Bytes packet) {
  packet.push_back(PacketSum(packet, packet.size()));
  return BusBytes(packet);
}

bool CollectBusByte(uint8_t byte, bool& escape, Bytes& packet) {
  if (byte == kStart && !escape) {
    escape = true;
    return false;
  }
  // A pair 80 80 skips this branch and is stored as one byte; the caller must keep escape and
  // packet between calls.
  if (escape && byte != kStart) {
    packet.assign({kStart, byte});
  } else if (!packet.empty()) {
    packet.push_back(byte);
  }
  escape = false;
  return true;
}

}  // namespace kxdev
