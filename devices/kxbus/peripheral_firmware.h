// A Remote's or Receiver's application firmware on the KX-LINK bus, at
// 250 000 bit/s. Packets: 80, function << 4 | address, payload, a checksum
// that is the sum of the bytes after the 80 AND 0x7F; every later 0x80 is
// doubled on the bus. It answers the discovery request 80 E0 60 with
// 80, C0 + address, byte A, type, byte B, checksum (each peripheral in its
// own time slot), and the update commands of function 2 addressed to it:
// begin (00), erase block (01 n), program row (02, address big-endian, 128
// bytes), end (03), each with the ACK 80, address, 04, checksum once the work
// is done. Its flash has 16 blocks of 4096 bytes.
// In normal operation it also serves the live tests (functions 4, 6 and A):
// a key poll 80, 60 + address, 02, checksum is answered with the key events
// of its script that are due (80, 40 + address, 02, K, S, checksum each, in
// one answer; nothing when none is due); a Receiver answers the signal poll
// 80, 60 + address, 01, checksum with its level 80, 40 + address, 01, L,
// checksum and takes the RemoteID 80, A0 + address, 01, R, checksum; both
// take the text packet 80, A0 + address, 02, 63 text bytes, checksum.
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

// How one scripted key event departs from a good one.
enum class KeyFlaw {
  kNone,
  kBadChecksum,      // the checksum is one off
  kOtherAddress,     // it names the next bus address
  kOtherSubCommand,  // sub-command 03 instead of 02
};

// One key event of the script: the bytes K and S as the device sends them.
struct ScriptedKey {
  uint64_t at = 0;  // microseconds after the first poll of the test
  uint8_t k = 0;
  uint8_t s = 0;
  KeyFlaw flaw = KeyFlaw::kNone;
  uint64_t delay = 0;  // its answer goes out this much later than the poll's
};
// A press (state 1) or release (state 0) of the key with that code (0 to
// 638): code = K + 4 x (S AND 0x60).
ScriptedKey KeyPress(uint64_t at, uint16_t code);
ScriptedKey KeyRelease(uint64_t at, uint16_t code);

// The Receiver's signal level from `at` on.
struct ScriptedLevel {
  uint64_t at = 0;
  uint8_t level = 0;
  bool bad_checksum = false;
};

// What the operator does with the Remote during a live test, from the first
// poll after a discovery request on. Before the first level the Receiver
// does not answer signal polls.
struct TestScript {
  std::vector<ScriptedKey> keys;
  std::vector<ScriptedLevel> levels;
  uint64_t repeat = 0;  // not 0: the script starts over every `repeat` microseconds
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

  void SetTestScript(TestScript script);
  // The 63 text bytes of every text packet received, in order.
  std::vector<Bytes> Texts() const;
  // Called with the 63 text bytes of each text packet (lock held).
  void SetTextHook(std::function<void(const Bytes&)> hook);
  // RemoteIDs received, in order (a Receiver's).
  std::vector<uint8_t> RemoteIds() const;
  int KeyPolls() const;
  int SignalPolls() const;

 private:
  void OnPacket(uint64_t now, KxBus& bus);
  // The packets of functions 6 and A addressed to this peripheral.
  void OnTestPacket(uint64_t now, KxBus& bus);
  void AnswerKeyPoll(uint64_t now, KxBus& bus);
  void AnswerSignalPoll(uint64_t now, KxBus& bus);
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

  TestScript script_;
  bool test_started_ = false;
  uint64_t test_origin_ = 0;
  uint64_t key_cycle_ = 0;  // of the next key event due
  size_t next_key_ = 0;
  std::vector<Bytes> texts_;
  std::function<void(const Bytes&)> text_hook_;
  std::vector<uint8_t> remote_ids_;
  int key_polls_ = 0;
  int signal_polls_ = 0;
};

}  // namespace kxdev
