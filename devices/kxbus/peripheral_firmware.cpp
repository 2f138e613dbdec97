// A Remote's or Receiver's firmware: the packets it hears, the discovery
// answer and the update service; its live tests are in peripheral_live_test.cpp.
#include "devices/kxbus/peripheral_firmware.h"

#include <cstdio>

#include "devices/kxbus/bus_packet.h"
#include "devices/kxbus/peripheral_packets.h"
#include "devices/locked.h"

namespace kxdev {

using namespace peripheral_packets;

namespace {

// The whole length of a packet from its first bytes; 0 while not known,
// SIZE_MAX for packets this firmware does not take.
size_t PacketLength(const Bytes& packet) {
  // The low four bits of the second byte hold the address and are masked off, so a packet for
  // another peripheral is measured too and passes by whole. Functions 2 and A come in several
  // lengths, so they stay unknown until the third byte is in.
  if (packet.size() < 2) return 0;
  const uint8_t function = packet[1] & 0xF0;
  if (function == kDiscovery) return 3;
  if (function == kTestPoll) return 4;
  if (function == kTestData) {
    if (packet.size() < 3) return 0;
    if (packet[2] == kTestRemoteId) return 5;
    if (packet[2] == kTestText) return kTextPacket;
    return SIZE_MAX;
  }
  if (function != kUpdate) return SIZE_MAX;
  if (packet.size() < 3) return 0;
  switch (packet[2]) {
    case 0x00:
    case 0x03:
      return 4;
    case 0x01:
      return 5;
    case 0x02:
      return kRowPacket;
    default:
      return SIZE_MAX;
  }
}
}  // namespace

// Erasing the 15 blocks that may be erased takes 75 ms at these values, against 2.25 s at the
// defaults.
PeripheralTiming QuickPeripheralTiming() {
  PeripheralTiming t;
  t.answer = 200;
  t.discovery_first = 500;
  t.discovery_slot = 300;
  t.erase_block = 5'000;
  t.program_row = 1'000;
  return t;
}

PeripheralFirmware::PeripheralFirmware(PeripheralIdentity identity,
                                       std::shared_ptr<FlashMemory> flash, PeripheralTiming timing)
    : identity_(identity), flash_(std::move(flash)), timing_(timing) {}

std::vector<PeripheralRequest> PeripheralFirmware::Requests() const {
  return LockedCopy(mutex_, requests_);
}

std::vector<std::string> PeripheralFirmware::Violations() const {
  return LockedCopy(mutex_, violations_);
}

// True from an end request until the next begin request, which resets it.
bool PeripheralFirmware::Finished() const {
  return LockedCopy(mutex_, finished_);
}

void PeripheralFirmware::SetFinishedHook(std::function<void(const FlashMemory&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_hook_ = std::move(hook);
}

// Takes no lock itself: the caller holds mutex_, which is not recursive.
void PeripheralFirmware::Violation(const std::string& what) {
  violations_.push_back(what);
}

// Runs once per bus byte and measures the packet anew each time, since its length shows only after
// two or three bytes. The packet is handled at the end time of its last byte, and answers are
// timed from there.
void PeripheralFirmware::Hear(uint8_t byte, uint32_t bit_rate, uint64_t end, KxBus& bus) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Gone() || bit_rate != kPeripheralRate) return;
  if (!CollectBusByte(byte, escape_, packet_)) return;
  const size_t length = PacketLength(packet_);
  if (length == SIZE_MAX) {
    packet_.clear();  // another device's traffic
    return;
  }
  if (length != 0 && packet_.size() == length) {
    OnPacket(end, bus);
    packet_.clear();
  }
}

// The flash work is done at once in the model; its duration shows as the delay of the ACK. A
// request that ends before busy_until_ has not waited for that ACK.
void PeripheralFirmware::Acknowledge(KxBus& bus, uint64_t now, uint64_t work) {
  busy_until_ = now + work;
  Answer(bus, now, work, kPeripheralRate, PacketOnBus({kStart, identity_.address, kAck}));
}

void PeripheralFirmware::OnPacket(uint64_t now, KxBus& bus) {
  const Bytes& p = packet_;
  char text[80];
  // The sum is checked before the address, so a damaged packet for another peripheral is recorded
  // here as well. Nothing is answered.
  if (PacketSum(p, p.size() - 1) != p.back()) {
    std::snprintf(text, sizeof text, "packet %02x with a bad checksum", p[1]);
    Violation(text);
    return;
  }
  if ((p[1] & 0xF0) == kDiscovery) {
    test_started_ = false;  // a new command: the test script starts afresh
    // Each address has its own slot, so that the answers to one request do not coincide: with the
    // default timing, address 3 answers after 1000 + 3 * 600 = 2800 microseconds.
    const uint64_t slot = timing_.discovery_first + identity_.address * timing_.discovery_slot;
    Answer(bus, now, slot, kPeripheralRate,
           PacketOnBus({kStart, static_cast<uint8_t>(kDiscoveryAnswer | identity_.address),
                        identity_.byte_a, identity_.type, identity_.byte_b}));
    return;
  }
  if ((p[1] & 0x0F) != identity_.address) return;  // for another peripheral
  if ((p[1] & 0xF0) != kUpdate) {
    OnTestPacket(now, bus);
    return;
  }
  // The early request is recorded and then still carried out.
  if (now < busy_until_) Violation("request while busy");
  const uint8_t sub = p[2];
  if (sub == 0x00) {
    requests_.push_back({PeripheralRequest::kBegin, 0});
    begun_ = true;
    finished_ = false;
    Acknowledge(bus, now, timing_.answer);
    return;
  }
  if (!begun_) {
    std::snprintf(text, sizeof text, "update request %02x before begin", sub);
    Violation(text);
    return;
  }
  if (sub == 0x01) {
    const uint32_t block = p[3];
    requests_.push_back({PeripheralRequest::kErase, block});
    // Block 1 and blocks from 16 on are refused without an ACK, so the sender sees silence. The
    // request is already in the list by then.
    if (block == 1 || block >= kPeripheralBlocks) {
      std::snprintf(text, sizeof text, "erase of block %u", block);
      Violation(text);
      return;
    }
    // Block 2, for example, clears 4096 bytes from address 8192.
    flash_->Erase(block * kPeripheralBlockSize, kPeripheralBlockSize);
    Acknowledge(bus, now, timing_.erase_block);
  } else if (sub == 0x02) {
    // The bytes 00 00 20 80 give 0x2080, which is a multiple of 128 and lies in block 2, so it is
    // accepted; 0x1080 lies in block 1 and is refused.
    const uint32_t address = static_cast<uint32_t>(p[3]) << 24 | p[4] << 16 | p[5] << 8 | p[6];
    requests_.push_back({PeripheralRequest::kProgram, address});
    if (address % kRow != 0 || address >= kPeripheralFlashSize ||
        address / kPeripheralBlockSize == 1) {
      std::snprintf(text, sizeof text, "program request at %08x", address);
      Violation(text);
      return;
    }
    // A failed write leaves a violation for the test to find, but the row is acknowledged all the
    // same.
    if (!flash_->Program(address, p.data() + 7, kRow)) {
      std::snprintf(text, sizeof text, "programming into unerased flash at %08x", address);
      Violation(text);
    }
    Acknowledge(bus, now, timing_.program_row);
  } else {
    // Sub-command 03 is what remains here, as PacketLength lets no others of function 2 through.
    requests_.push_back({PeripheralRequest::kEnd, 0});
    begun_ = false;
    finished_ = true;
    Acknowledge(bus, now, timing_.answer);
    // The hook runs with mutex_ held, so it must not call a method of this object that locks it,
    // such as SetFinishedHook.
    if (finished_hook_) finished_hook_(*flash_);
  }
}

}  // namespace kxdev
