// The desk processor's on-chip boot program, seen on USB as 0x045B/0x0025
// when the desk starts with its BOOT jumper set. It speaks the boot-mode
// programming protocol: single command bytes, or command, size, data and
// checksum; answers are 06, an error pair (error code and status), or an
// inquiry response whose bytes add up to zero. 0x55 starts the dialogue,
// 0x20/0x10 identify and select the device, 0x21/0x11 the clock mode, 0x3F
// and the host's 06 change the bit rate, 0x27 gives the programming unit,
// 0x40 erases the user MAT, 0x43 selects its programming, 0x50 programs one
// row (address, one unit of data, checksum), and 0x50 FF FF FF FF ends.
// Every answer is one step of the dialogue, which plans refer to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/desk/flash_memory.h"
#include "devices/device.h"

namespace kxdev {

struct BootTiming {
  uint64_t answer = 300;          // inquiries and selections
  uint64_t erase = 3'500'000;     // the whole user MAT
  uint64_t load_writer = 60'000;  // 0x43: the writing program is loaded
  uint64_t row_base = 400;        // each row: base + per byte
  uint64_t row_per_byte = 5;
};

BootTiming QuickBootTiming();

struct BootConfig {
  // Device codes listed by 0x20 (empty: the device reports none).
  std::vector<std::string> device_codes = {"4C01"};
  std::string product_name = "ZANTIKO MAIN CPU";
  // Clock modes listed by 0x21 (empty: none).
  std::vector<uint8_t> clock_modes = {0x00, 0x01};
  uint16_t programming_unit = 128;
};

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

// Misbehaviour of the protocol's own kinds, next to the plans of Device.
struct BootFault {
  enum Kind {
    kBadChecksum,  // the inquiry response's last byte is off by one
    kErrorPair,    // the command's error code (or `code`) and `status`; the
                   // command's work is not done
  };
  int step = 0;
  Kind kind = kErrorPair;
  uint8_t status = 0x11;
  uint8_t code = 0;  // 0: the command's own error code (command | 0x80)
};

class BootProgram : public Device {
 public:
  explicit BootProgram(std::shared_ptr<FlashMemory> flash = std::make_shared<FlashMemory>(),
                       BootConfig config = BootConfig(), BootTiming timing = BootTiming());

  void AddFault(const BootFault& fault);
  std::shared_ptr<FlashMemory> Flash() const { return flash_; }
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
  enum class State { kWaitStart, kInquiry, kBitRateChanged, kErased, kProgramming, kDone };
  // Length of the command at the front of the input; 0 when not known yet.
  size_t CommandLength() const;
  void OnCommand(const std::vector<uint8_t>& command, uint64_t now);
  // Sends the answer after `delay` and does `work`, unless a fault says
  // otherwise.
  template <typename Work>
  void Respond(uint8_t command, uint64_t now, uint64_t delay, Bytes answer, Work work);
  void Violation(const std::string& what);
  Bytes Inquiry(uint8_t code, const Bytes& data) const;
  Bytes ErrorPair(uint8_t command, uint8_t status) const;

  std::shared_ptr<FlashMemory> flash_;
  BootConfig config_;
  BootTiming timing_;
  std::vector<BootFault> faults_;
  Bytes input_;
  State state_ = State::kWaitStart;
  bool device_selected_ = false;
  bool clock_selected_ = false;
  bool awaiting_confirmation_ = false;
  bool erased_ = false;
  bool finished_ = false;
  int answers_ = 0;
  int bit_rate_ = 0;
  int clock_mode_ = -1;
  std::vector<uint32_t> rows_;
  std::vector<std::string> violations_;
  std::function<void(const FlashMemory&)> finished_hook_;
};

}  // namespace kxdev
