// The Vexpod on the KX-LINK bus, in three guises:
// - its processor's boot program (boot jumper set), at 9600 bit/s: every
//   00 from the `sync_zeros`th on is answered with 00; 55 erases the flash
//   and is answered with AA; then the size of a boot record (high byte
//   first) and the record itself, every byte echoed. When the record has
//   come complete and its sum trailer (16-bit byte sum of the bytes before
//   it, high byte first) holds, the boot program runs it: the loader.
// - the loader, at 250 000 bit/s as the peripheral at address 14: the
//   update packets 80 2E 00 cs (begin), 80 2E 02 <address, 4 bytes
//   big-endian> <64 bytes> cs (row), 80 2E 03 cs (end), each answered with
//   the ACK 80 0E 04 12 once the work is done. It erases nothing.
// - its normal firmware, at 250 000 bit/s: the discovery answer of type 2,
//   and the status poll 80, 60 + a, 04, cs answered with 80, 40 + a, 04,
//   ten status bytes, cs, the status that a test or the demo scripts.
// Packets: 80, function << 4 | address, payload, the sum of the bytes after
// the 80 AND 0x7F; every later 0x80 is doubled on the bus.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/desk/flash_memory.h"
#include "devices/kxbus/kx_bus.h"
#include "devices/kxbus/peripheral_firmware.h"

namespace kxdev {

constexpr uint32_t kVexpodFlashSize = 8192;
constexpr uint32_t kVexpodBootRate = 9600;
constexpr uint8_t kVexpodLoaderAddress = 14;
constexpr uint32_t kVexpodRow = 64;

// Time fields 1 to 4, time mode, EXT flags, GR, MD, AG, PWR.
using VexpodStatus = std::array<uint8_t, 10>;

struct VexpodTiming {
  int sync_zeros = 3;                // the first 00 answered
  uint64_t echo = 300;               // from a byte's end to its answer
  uint64_t erase = 400'000;          // between 55 and AA
  uint64_t loader_start = 5'000;     // from the record's last byte to the loader listening
  uint64_t answer = 300;             // loader's begin and end, the firmware's status
  uint64_t program_row = 6'000;      // loader's row
  uint64_t discovery_first = 1'000;  // the slot of address 0
  uint64_t discovery_slot = 600;     // per address
};

// Echoes at once and a short erase: for the checks under Wine and the demo.
VexpodTiming QuickVexpodTiming();

// Which answer of the Vexpod a fault spoils.
enum class VexpodStep {
  kSync,        // the 00 answers
  kSyncReply,   // the AA
  kSizeEcho,    // index 0 the high byte, 1 the low byte
  kRecordEcho,  // index n: the echo of record byte n (from 0)
  kBegin,
  kRow,  // index n: the nth row the loader takes (from 0)
  kEnd,
  kStatus,  // index n: the answer to the nth status poll (from 0)
};

enum class VexpodMisbehaviour {
  kSilent,        // no answer
  kWrongByte,     // echoes: another byte; ACK: code 05; status: sub-command 05
  kLate,          // `delay` microseconds late
  kBadChecksum,   // status or ACK with its checksum off by one
  kOtherAddress,  // status or ACK for the next address
  kShort,         // status packet without its last byte
};

struct VexpodFault {
  VexpodStep step = VexpodStep::kSync;
  int index = -1;  // -1: every answer of the step
  VexpodMisbehaviour how = VexpodMisbehaviour::kSilent;
  uint64_t delay = 0;
};

// The status packets that answer poll number `poll` (from 0) at time `now`:
// normally one; several go out back to back in one answer.
using VexpodStatusSource = std::function<std::vector<VexpodStatus>(uint64_t now, int poll)>;

enum class VexpodStart { kBootMode, kFirmware };

class Vexpod : public BusPeripheral {
 public:
  Vexpod(VexpodStart start, PeripheralIdentity identity,
         std::shared_ptr<FlashMemory> flash = std::make_shared<FlashMemory>(kVexpodFlashSize),
         VexpodTiming timing = VexpodTiming());

  void Hear(uint8_t byte, uint32_t bit_rate, uint64_t end, KxBus& bus) override;

  void AddFault(const VexpodFault& fault);
  // Without a source the firmware answers ten zero bytes.
  void SetStatusSource(VexpodStatusSource source);
  void SetFinishedHook(std::function<void(const FlashMemory&)> hook);

  std::shared_ptr<FlashMemory> Flash() const { return flash_; }
  // The boot record as the boot program took it in.
  Bytes Record() const;
  // The size the boot program was given.
  uint32_t RecordSize() const;
  bool Erased() const;
  bool LoaderRunning() const;
  // Update requests the loader took, in order (begin, rows, end).
  std::vector<PeripheralRequest> Requests() const;
  bool Finished() const;
  int Polls() const;
  // What the Vexpod found wrong: a record with a bad sum, packets with a bad
  // checksum, a request while busy or before begin, a row off 64 bytes or
  // outside the flash, programming over unerased cells, an erase request.
  std::vector<std::string> Violations() const;

 private:
  enum class Stage { kBoot, kLoader, kFirmware, kHalted };
  enum class BootState { kSync, kSizeHigh, kSizeLow, kRecord, kDone };

  void HearBoot(uint8_t byte, uint64_t end, KxBus& bus);
  void HearPacketByte(uint8_t byte, uint64_t end, KxBus& bus);
  void OnLoaderPacket(uint64_t now, KxBus& bus);
  void OnFirmwarePacket(uint64_t now, KxBus& bus);
  // The fault that spoils answer `index` of `step`, or nullptr.
  const VexpodFault* FaultAt(VexpodStep step, int index) const;
  // Sends answer `index` of `step`, shaped by its fault: a byte of the boot
  // program, or packets (without their checksums) back to back.
  void Send(KxBus& bus, uint64_t now, uint64_t delay, uint32_t rate, VexpodStep step, int index,
            const std::vector<Bytes>& answers);
  void Acknowledge(KxBus& bus, uint64_t now, uint64_t work, VexpodStep step, int index);

  Stage stage_;
  PeripheralIdentity identity_;
  std::shared_ptr<FlashMemory> flash_;
  VexpodTiming timing_;
  std::vector<VexpodFault> faults_;
  VexpodStatusSource status_source_;
  std::function<void(const FlashMemory&)> finished_hook_;

  BootState boot_state_ = BootState::kSync;
  int zeros_ = 0;
  int sync_answers_ = 0;
  uint32_t record_size_ = 0;
  Bytes record_;
  bool erased_ = false;
  uint64_t loader_from_ = 0;

  bool escape_ = false;
  Bytes packet_;
  bool begun_ = false;
  bool finished_ = false;
  uint64_t busy_until_ = 0;
  int rows_ = 0;
  std::vector<PeripheralRequest> requests_;
  int polls_ = 0;
  std::vector<std::string> violations_;
};

}  // namespace kxdev
