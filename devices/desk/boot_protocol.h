// The on-chip boot program's protocol, whatever carries its bytes: single
// command bytes, or command, size, data and checksum; answers are 06, an
// error pair (error code and status), or an inquiry response whose bytes add
// up to zero. 0x55 starts the dialogue, 0x20/0x10 identify and select the
// device, 0x21/0x11 the clock mode, 0x3F and the host's 06 change the bit
// rate, 0x27 gives the programming unit, 0x40 erases the user MAT, 0x43
// selects its programming, 0x50 programs one row (address, one unit of data,
// checksum), and 0x50 FF FF FF FF ends. On a serial line a run of 00 bytes
// comes first, answered by 00 once the bit rate is measured. Every answer is
// one step of the dialogue, which faults refer to.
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
  // The new bit-rate selection's input clock (0.01 MHz) and clock type
  // count that the device accepts.
  uint16_t input_clock = 1200;
  uint8_t clock_types = 2;
  // Data of the 0x22 and 0x23 answers.
  std::vector<uint8_t> ratios = {2, 3, 1, 2, 4, 2, 1, 2};
  std::vector<uint8_t> frequencies = {2, 0x03, 0xE8, 0x07, 0xD0, 0x03, 0xE8, 0x0F, 0xA0};
  // On a serial line the host first sends 00 bytes until the program has
  // measured the bit rate: it answers 00 after this many (0: no such phase,
  // as on USB).
  int sync_zeros = 0;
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

// The protocol's state machine. Not locked: its owner serialises the calls.
class BootProtocol {
 public:
  // Sends one answer `delay` microseconds after the bytes came.
  using Reply = std::function<void(uint64_t delay, const Bytes& bytes)>;

  BootProtocol(std::shared_ptr<FlashMemory> flash, BootConfig config, BootTiming timing);

  // A fresh start of the processor: the dialogue begins again.
  void Start();
  // Bytes from the host; answers go out through `reply`.
  void Take(const uint8_t* bytes, size_t count, const Reply& reply);

  void AddFault(const BootFault& fault) { faults_.push_back(fault); }
  std::shared_ptr<FlashMemory> Flash() const { return flash_; }
  std::vector<uint32_t> Rows() const { return rows_; }
  bool Erased() const { return erased_; }
  bool Finished() const { return finished_; }
  std::vector<std::string> Violations() const { return violations_; }
  // The bit rate (in 100 bit/s) and clock mode the host chose; 0 and -1
  // before.
  int BitRate() const { return bit_rate_; }
  int ClockMode() const { return clock_mode_; }
  // True once the 00 run has been answered (always on USB).
  bool Synchronised() const { return state_ != State::kWaitSync; }
  void SetFinishedHook(std::function<void(const FlashMemory&)> hook) {
    finished_hook_ = std::move(hook);
  }

 private:
  enum class State {
    kWaitSync,
    kWaitStart,
    kInquiry,
    kBitRateChanged,
    kErased,
    kProgramming,
    kDone
  };
  // Length of the command at the front of the input; 0 when not known yet.
  size_t CommandLength() const;
  void OnCommand(const std::vector<uint8_t>& command);
  // Sends the answer after `delay` and does `work`, unless a fault says
  // otherwise.
  template <typename Work>
  void Respond(uint8_t command, uint64_t delay, Bytes answer, Work work);
  void Violation(const std::string& what);
  Bytes Inquiry(uint8_t code, const Bytes& data) const;
  Bytes ErrorPair(uint8_t command, uint8_t status) const;

  std::shared_ptr<FlashMemory> flash_;
  BootConfig config_;
  BootTiming timing_;
  std::vector<BootFault> faults_;
  Bytes input_;
  const Reply* reply_ = nullptr;  // during Take
  State state_ = State::kWaitStart;
  int zeros_ = 0;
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
