// The desk processor's on-chip boot program, seen on USB as 0x045B/0x0025
// when the desk starts with its BOOT jumper set: the boot protocol
// (devices/desk/boot_protocol.h) over the USB pipes. Every answer is one step
// of the dialogue, which plans refer to.
#pragma once

#include "devices/desk/boot_protocol.h"

namespace kxdev {

// The steps of the desk's update as the PC walks them; rows follow from
// kFirstRow on, one step each, and then the end record.
enum BootStep {
  kBootStart = 0,
  kBootDeviceInquiry,
  kBootDeviceSelection,
  kBootClockInquiry,
  kBootClockSelection,
  kBootBitRate,
  kBootBitRateConfirm,
  kBootUnitInquiry,
  kBootErase,
  kBootProgrammingSelection,
  kBootFirstRow,
};

class BootProgram : public Device {
 public:
  explicit BootProgram(std::shared_ptr<FlashMemory> flash = std::make_shared<FlashMemory>(),
                       BootConfig config = BootConfig(), BootTiming timing = BootTiming());

  void AddFault(const BootFault& fault);
  std::shared_ptr<FlashMemory> Flash() const { return protocol_.Flash(); }
  // Addresses of the rows programmed, in order (the end record not included).
  std::vector<uint32_t> Rows() const;
  bool Erased() const;
  // Called (on the device's thread) whenever the update has been confirmed
  // to its end, e.g. to save the flash.
  void SetFinishedHook(std::function<void(const FlashMemory&)> hook);
  // True once the end record was confirmed.
  bool Finished() const;
  // What the program found wrong: a command out of its order, a bad
  // checksum, a row off its unit or outside the flash, unknown bytes.
  std::vector<std::string> Violations() const;
  // The bit rate (in 100 bit/s) and clock mode the host chose; 0 before.
  int BitRate() const;
  int ClockMode() const;

 protected:
  void OnBytes(const uint8_t* bytes, size_t count, uint64_t now) override;
  void OnConnected(uint64_t now) override;

 private:
  BootProtocol protocol_;
};

}  // namespace kxdev
