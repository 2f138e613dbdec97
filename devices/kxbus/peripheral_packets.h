// The packets of a Remote's or Receiver's firmware on the KX-LINK bus, shared
// by its update service (peripheral_firmware.cpp) and its live tests
// (peripheral_live_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kxdev {
namespace peripheral_packets {

constexpr uint8_t kStart = 0x80;
constexpr uint8_t kDiscovery = 0xE0;
constexpr uint8_t kDiscoveryAnswer = 0xC0;
constexpr uint8_t kUpdate = 0x20;
constexpr uint8_t kTestPoll = 0x60;
constexpr uint8_t kTestData = 0xA0;
constexpr uint8_t kTestRemoteId = 0x01;
constexpr uint8_t kTestText = 0x02;
constexpr size_t kTextPacket = 3 + 63 + 1;
constexpr uint8_t kAck = 0x04;
constexpr uint32_t kRow = 128;
constexpr size_t kRowPacket = 3 + 4 + kRow + 1;

}  // namespace peripheral_packets
}  // namespace kxdev
