// A Remote's or Receiver's application firmware on the KX-LINK bus, at
// 250 000 bit/s. Packets: 80, function << 4 | address, payload, a checksum
// that is the sum of the bytes after the 80 AND 0x7F; every later 0x80 is
// doubled on the bus. It answers the discovery request 80 E0 60 with
// 80, C0 + address, byte A, type, byte B, checksum (each peripheral in its
// own time slot), and the update commands of function 2 addressed to it:
// begin (00), erase block (01 n), program row (02, address big-endian, 128
// bytes), end (03), each with the ACK 80, address, 04, checksum once the work
// is done. Its flash has 16 blocks of 4096 bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/desk/flash_memory.h"
#include "devices/kxbus/kx_bus.h"

namespace kxdev {

constexpr uint32_t kPeripheralBlocks = 16;
constexpr uint32_t kPeripheralBlockSize = 4096;
constexpr uint32_t kPeripheralFlashSize = kPeripheralBlocks * kPeripheralBlockSize;
constexpr uint32_t kPeripheralRate = 250000;

// Types of the discovery answer.
constexpr uint8_t kRemoteType = 0;
constexpr uint8_t kReceiverType = 1;
constexpr uint8_t kVexpodType = 2;

struct PeripheralIdentity {
  uint8_t address = 0;
  uint8_t type = kRemoteType;
  uint8_t byte_a = 0x01;
  uint8_t byte_b = 0x00;
};

struct PeripheralTiming {
  uint64_t answer = 300;             // begin and end
  uint64_t discovery_first = 1'000;  // the slot of address 0
  uint64_t discovery_slot = 600;     // per address
  uint64_t erase_block = 150'000;
  uint64_t program_row = 2'500;
};

// Timing short enough to watch, and for the checks under Wine.
PeripheralTiming QuickPeripheralTiming();

// One update command as the peripheral took it in.
struct PeripheralRequest {
  enum Kind { kBegin, kErase, kProgram, kEnd } kind;
  uint32_t value;  // block number or row address
  bool operator==(const PeripheralRequest& o) const { return kind == o.kind && value == o.value; }
};

class PeripheralFirmware : public BusPeripheral {
 public:
  explicit PeripheralFirmware(
      PeripheralIdentity identity,
      std::shared_ptr<FlashMemory> flash = std::make_shared<FlashMemory>(kPeripheralFlashSize),
      PeripheralTiming timing = PeripheralTiming());

  void Hear(uint8_t byte, uint32_t bit_rate, uint64_t end, KxBus& bus) override;

  std::shared_ptr<FlashMemory> Flash() const { return flash_; }
  const PeripheralIdentity& Identity() const { return identity_; }
  std::vector<PeripheralRequest> Requests() const;
  // What the firmware found wrong: a bad checksum, a request while busy or
  // before begin, an erase of block 1 or beyond 15, a row off 128 bytes, in
  // block 1 or outside the flash, programming over unerased cells.
  std::vector<std::string> Violations() const;
  bool Finished() const;
  void SetFinishedHook(std::function<void(const FlashMemory&)> hook);

 private:
  void OnPacket(uint64_t now, KxBus& bus);
  void Acknowledge(KxBus& bus, uint64_t now, uint64_t work);
  void Violation(const std::string& what);

  PeripheralIdentity identity_;
  std::shared_ptr<FlashMemory> flash_;
  PeripheralTiming timing_;
  bool escape_ = false;
  Bytes packet_;
  bool begun_ = false;
  bool finished_ = false;
  uint64_t busy_until_ = 0;
  std::vector<PeripheralRequest> requests_;
  std::vector<std::string> violations_;
  std::function<void(const FlashMemory&)> finished_hook_;
};

}  // namespace kxdev
