// A Remote's or Receiver's processor started with its boot jumper(s) set:
// the on-chip boot program (devices/desk/boot_protocol.h) on the KX-LINK
// bus. It measures the bit rate from a run of 00 bytes sent at any rate and
// answers 00 once it has; from then on it hears and answers only at that
// rate, and after accepting a new bit rate (0x3F) only at the new one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/desk/boot_protocol.h"
#include "devices/kxbus/kx_bus.h"
#include "devices/kxbus/peripheral_firmware.h"

namespace kxdev {

// The peripheral processor's answers: one device, 16.00 MHz input clock,
// one clock type, a 64 KiB user MAT; it answers the third 00 of the run.
BootConfig PeripheralBootConfig();
BootTiming PeripheralBootTiming();
// Short enough to watch, and for the checks under Wine.
BootTiming QuickPeripheralBootTiming();

// The steps of the peripheral's boot-mode update as the PC walks them; rows
// follow from kBusBootFirstRow on, one step each, and then the end record.
enum BusBootStep {
  kBusBootSync = 0,
  kBusBootStart,
  kBusBootDeviceInquiry,
  kBusBootClockInquiry,
  kBusBootRatioInquiry,
  kBusBootFrequencyInquiry,
  kBusBootDeviceSelection,
  kBusBootClockSelection,
  kBusBootBitRate,
  kBusBootBitRateConfirm,
  kBusBootAreaInquiry,
  kBusBootUnitInquiry,
  kBusBootErase,
  kBusBootStatusInquiry,
  kBusBootProgrammingSelection,
  kBusBootFirstRow,
};

class BusBootProgram : public BusPeripheral {
 public:
  explicit BusBootProgram(
      std::shared_ptr<FlashMemory> flash = std::make_shared<FlashMemory>(kPeripheralFlashSize),
      BootConfig config = PeripheralBootConfig(), BootTiming timing = PeripheralBootTiming());

  void Hear(uint8_t byte, uint32_t bit_rate, uint64_t end, KxBus& bus) override;

  void AddFault(const BootFault& fault);
  std::shared_ptr<FlashMemory> Flash() const;
  std::vector<uint32_t> Rows() const;
  bool Erased() const;
  bool Finished() const;
  std::vector<std::string> Violations() const;
  int BitRate() const;  // in 100 bit/s, 0 before 0x3F
  int ClockMode() const;
  // The rate measured from the 00 run; 0 before.
  uint32_t MeasuredRate() const;
  // Every byte heard at the rate it listens on, in order.
  Bytes Heard() const;
  void SetFinishedHook(std::function<void(const FlashMemory&)> hook);

 private:
  uint32_t ListeningRate() const;

  BootProtocol protocol_;
  uint32_t measured_rate_ = 0;
  Bytes heard_;
};

}  // namespace kxdev
