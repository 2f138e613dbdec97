/*
 * Plays the processor's side of the boot dialogue without any transport. Take gathers bytes into
 * input_, CommandLength tells when a command is whole, and OnCommand checks it against state_ and
 * answers through Respond. The host must go from the start byte through device, clock mode, bit
 * rate and its confirmation, erase and programming selection to the rows and the end record; a
 * clock mode, erase or row that comes too early is refused and noted. Respond counts the answers,
 * so that a planned fault can hit a chosen one.
 */
#include "devices/desk/boot_protocol.h"

#include <cstdio>

namespace kxdev {

namespace {
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kStatusChecksum = 0x11;
constexpr uint8_t kStatusDeviceCode = 0x21;
constexpr uint8_t kStatusClockMode = 0x22;
constexpr uint8_t kStatusBitRate = 0x24;
constexpr uint8_t kStatusAddress = 0x2A;
constexpr uint8_t kStatusOrder = 0x51;

uint8_t Sum(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}
}  // namespace

// Shortens just the erase and the wait after 43; the other delays keep their defaults.
BootTiming QuickBootTiming() {
  BootTiming t;
  t.erase = 400'000;
  t.load_writer = 30'000;
  return t;
}

BootProtocol::BootProtocol(std::shared_ptr<FlashMemory> flash, BootConfig config, BootTiming timing)
    : flash_(std::move(flash)), config_(std::move(config)), timing_(timing) {
  Start();
}

// Resets the dialogue only: rows_, violations_, erased_, finished_ and the flash survive. With
// answers_ back at 0, the planned faults apply again to the new dialogue.
void BootProtocol::Start() {
  input_.clear();
  state_ = config_.sync_zeros > 0 ? State::kWaitSync : State::kWaitStart;
  zeros_ = 0;
  device_selected_ = clock_selected_ = awaiting_confirmation_ = false;
  answers_ = 0;
}

// A command may be spread over several calls, since its beginning waits in input_. The reply
// pointer is valid only during the call, so Respond must not run outside it.
void BootProtocol::Take(const uint8_t* bytes, size_t count, const Reply& reply) {
  reply_ = &reply;
  for (size_t i = 0; i < count; ++i) {
    // The answer to the last zero goes through Respond too, so with sync_zeros set it takes step 0
    // and the answer to 55 is step 1.
    if (state_ == State::kWaitSync) {
      // Bytes other than 00 only disturb the measurement.
      if (bytes[i] == 0x00 && ++zeros_ == config_.sync_zeros)
        Respond(0x00, timing_.answer, {0x00}, [&] { state_ = State::kWaitStart; });
      continue;
    }
    // After the measurement the host may still send a 00 or two.
    if (state_ == State::kWaitStart && config_.sync_zeros > 0 && bytes[i] == 0x00) continue;
    input_.push_back(bytes[i]);
    for (;;) {
      const size_t length = CommandLength();
      if (length == 0 || input_.size() < length) break;
      const Bytes command(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(length));
      input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(length));
      OnCommand(command);
    }
  }
  reply_ = nullptr;
}

void BootProtocol::Violation(const std::string& what) {
  violations_.push_back(what);
}

// The count is one byte, so data must stay within 255 bytes. The last byte brings the sum of the
// whole answer to 0 modulo 256: a unit of 128 gives 37 02 00 80 47.
Bytes BootProtocol::Inquiry(uint8_t code, const Bytes& data) const {
  Bytes answer;
  answer.reserve(data.size() + 3);
  answer.push_back(code);
  answer.push_back(static_cast<uint8_t>(data.size()));
  for (uint8_t b : data) answer.push_back(b);
  answer.push_back(static_cast<uint8_t>(0x100 - Sum(answer.data(), answer.size())));
  return answer;
}

// The listed commands come back with their top bit set, 3F as BF; others, such as an early 06, are
// reported under 80.
Bytes BootProtocol::ErrorPair(uint8_t command, uint8_t status) const {
  switch (command) {
    case 0x10:
    case 0x11:
    case 0x3F:
    case 0x40:
    case 0x43:
    case 0x50:
      return {static_cast<uint8_t>(command | 0x80), status};
    default:
      return {0x80, status};
  }
}

// Work holds the command's effect and runs before the answer is handed over. It runs inside this
// call, so callers may capture their locals by reference.
template <typename Work>
void BootProtocol::Respond(uint8_t command, uint64_t delay, Bytes answer, Work work) {
  // Refusals are counted as well, so a command sent again after an error gets a new step number
  // and escapes the fault that hit it the first time.
  const int step = answers_++;
  for (const BootFault& fault : faults_) {
    if (fault.step != step) continue;
    if (fault.kind == BootFault::kErrorPair) {
      Bytes pair = ErrorPair(command, fault.status);
      if (fault.code != 0) pair[0] = fault.code;
      (*reply_)(timing_.answer, pair);
      // Returning before work() leaves state and flash as they were, so the host can repeat the
      // command.
      return;
    }
    // The other fault kind spoils the last byte, 06 becoming 07, but the command still takes
    // effect.
    answer.back() = static_cast<uint8_t>(answer.back() + 1);
  }
  work();
  (*reply_)(delay, answer);
}

// Gives the length of the command at the front of input_, or 0 while too few bytes are there to
// tell.
size_t BootProtocol::CommandLength() const {
  if (input_.empty()) return 0;
  switch (input_[0]) {
    case 0x10:
    case 0x11:
    case 0x3F:
      // Command, count and checksum surround the data: a four-character device code makes 7 bytes.
      return input_.size() < 2 ? 0 : input_[1] + 3u;
    case 0x50: {
      if (input_.size() < 5) return 0;
      const bool end =
          input_[1] == 0xFF && input_[2] == 0xFF && input_[3] == 0xFF && input_[4] == 0xFF;
      // The end record has no data: 50 FF FF FF FF B4. A row with a unit of 128 takes 134 bytes.
      return end ? 6 : 6u + config_.programming_unit;
    }
    default:
      return 1;
  }
}

void BootProtocol::OnCommand(const std::vector<uint8_t>& c) {
  const uint8_t command = c[0];
  char text[80];
  auto nothing = [] {};
  // Notes the violation and answers with an error pair; the empty work leaves the state alone.
  auto refuse = [&](const char* why, uint8_t status) {
    std::snprintf(text, sizeof text, "command %02x: %s", command, why);
    Violation(text);
    Respond(command, timing_.answer, ErrorPair(command, status), nothing);
  };
  // A command before 55 is noted and dropped without an answer, so it uses up no step.
  if (state_ == State::kWaitStart && command != 0x55) {
    std::snprintf(text, sizeof text, "byte %02x before 55", command);
    Violation(text);
    return;
  }
  const bool sized = command == 0x10 || command == 0x11 || command == 0x3F;
  // The checksum is part of the sum, so a good command adds up to 0, as in 11 01 00 EE. Rows are
  // checked in their own case, after the order check.
  if (sized && Sum(c.data(), c.size()) != 0) return refuse("checksum", kStatusChecksum);

  switch (command) {
    case 0x55:
      state_ = State::kInquiry;
      Respond(command, timing_.answer, {0xE6}, nothing);
      return;
    case 0x20: {
      // The number of devices comes first, then each record behind its own length byte.
      Bytes data = {static_cast<uint8_t>(config_.device_codes.size())};
      for (const std::string& code : config_.device_codes) {
        const std::string record = code + config_.product_name;
        data.push_back(static_cast<uint8_t>(record.size()));
        data.insert(data.end(), record.begin(), record.end());
      }
      Respond(command, timing_.answer, Inquiry(0x30, data), nothing);
      return;
    }
    case 0x10: {
      // Leaves out the command, the count and the checksum.
      const std::string code(c.begin() + 2, c.end() - 1);
      bool known = false;
      for (const std::string& listed : config_.device_codes) known = known || listed == code;
      if (c[1] != 4 || !known) return refuse("unknown device code", kStatusDeviceCode);
      Respond(command, timing_.answer, {kAck}, [&] { device_selected_ = true; });
      return;
    }
    case 0x21: {
      Bytes data = {static_cast<uint8_t>(config_.clock_modes.size())};
      data.insert(data.end(), config_.clock_modes.begin(), config_.clock_modes.end());
      Respond(command, timing_.answer, Inquiry(0x31, data), nothing);
      return;
    }
    case 0x11: {
      if (!device_selected_) return refuse("clock mode before device selection", kStatusOrder);
      bool known = false;
      for (uint8_t mode : config_.clock_modes) known = known || (c[1] == 1 && mode == c[2]);
      if (!known) return refuse("unknown clock mode", kStatusClockMode);
      Respond(command, timing_.answer, {kAck}, [&] {
        clock_selected_ = true;
        clock_mode_ = c[2];
      });
      return;
    }
    case 0x22:
      Respond(command, timing_.answer, Inquiry(0x32, config_.ratios), nothing);
      return;
    case 0x23:
      Respond(command, timing_.answer, Inquiry(0x33, config_.frequencies), nothing);
      return;
    case 0x25: {
      // The range runs from 0 to the last address, high byte first: a flash of 0x60000 bytes ends
      // in 00 05 FF FF.
      const uint32_t last = flash_->Size() - 1;
      Respond(command, timing_.answer,
              Inquiry(0x35, {1, 0, 0, 0, 0, static_cast<uint8_t>(last >> 24),
                             static_cast<uint8_t>(last >> 16), static_cast<uint8_t>(last >> 8),
                             static_cast<uint8_t>(last)}),
              nothing);
    }
      return;
    case 0x27:
      Respond(command, timing_.answer,
              Inquiry(0x37, {static_cast<uint8_t>(config_.programming_unit >> 8),
                             static_cast<uint8_t>(config_.programming_unit)}),
              nothing);
      return;
    case 0x4F:
      Respond(command, timing_.answer, Inquiry(0x5F, {0, 0}), nothing);
      return;
    case 0x3F: {
      if (!clock_selected_) return refuse("bit rate before clock mode", kStatusOrder);
      // The rate is in units of 100 bit/s: 04 80 is 1152, or 115200 bit/s.
      const int rate = c[2] * 256 + c[3];
      const int input_clock = c[4] * 256 + c[5];
      auto known = [](uint8_t ratio) { return ratio == 1 || ratio == 2 || ratio == 4; };
      // Ratios beyond the clock type count are not looked at.
      const bool ratios_known = known(c[7]) && (config_.clock_types < 2 || known(c[8]));
      if (c[1] != 7 || rate == 0 || input_clock != config_.input_clock ||
          c[6] != config_.clock_types || !ratios_known)
        return refuse("bit rate not possible", kStatusBitRate);
      // The rate is only noted here; state_ moves on when the host's 06 confirms it.
      Respond(command, timing_.answer, {kAck}, [&] {
        bit_rate_ = rate;
        awaiting_confirmation_ = true;
      });
      return;
    }
    case kAck:
      if (!awaiting_confirmation_) return refuse("06 without a new bit rate", kStatusOrder);
      // This also works after an erase, and state_ then falls back to kBitRateChanged, so 43 is
      // refused until the flash is erased again.
      Respond(command, timing_.answer, {kAck}, [&] {
        awaiting_confirmation_ = false;
        state_ = State::kBitRateChanged;
      });
      return;
    case 0x40:
      if (state_ != State::kBitRateChanged)
        return refuse("erase before the bit rate", kStatusOrder);
      // The flash is erased at once; only the answer waits for the erase time. A second 40 is
      // refused, because state_ is then kErased.
      Respond(command, timing_.erase, {kAck}, [&] {
        flash_->Erase(0, flash_->Size());
        erased_ = true;
        state_ = State::kErased;
      });
      return;
    case 0x43:
      if (state_ != State::kErased)
        return refuse("programming selection before erase", kStatusOrder);
      Respond(command, timing_.load_writer, {kAck}, [&] { state_ = State::kProgramming; });
      return;
    case 0x50: {
      if (state_ != State::kProgramming) return refuse("programming before 43", kStatusOrder);
      if (Sum(c.data(), c.size()) != 0) return refuse("checksum", kStatusChecksum);
      const uint32_t address = static_cast<uint32_t>(c[1]) << 24 | c[2] << 16 | c[3] << 8 | c[4];
      // The end record must be caught before the range check, which would refuse its address
      // FFFFFFFF.
      if (c.size() == 6) {
        Respond(command, timing_.answer, {kAck}, [&] {
          state_ = State::kDone;
          finished_ = true;
          if (finished_hook_) finished_hook_(*flash_);
        });
        return;
      }
      const uint32_t unit = config_.programming_unit;
      // The size test comes before the subtraction, which therefore cannot wrap. With a unit of
      // 128 and 0x60000 bytes of flash, the last good address is 0x5FF80.
      if (address % unit != 0 || address >= flash_->Size() || flash_->Size() - address < unit)
        return refuse("row off its unit or outside the flash", kStatusAddress);
      Respond(command, timing_.row_base + unit * timing_.row_per_byte, {kAck}, [&] {
        // A row that hits unerased flash is still listed and acknowledged; only the violation
        // tells of it.
        rows_.push_back(address);
        if (!flash_->Program(address, c.data() + 5, unit)) {
          std::snprintf(text, sizeof text, "row %08x programmed into unerased flash", address);
          Violation(text);
        }
      });
      return;
    }
    // CommandLength gives an unknown byte length 1, so just that byte is dropped, unanswered, and
    // the next one starts a new command.
    default:
      std::snprintf(text, sizeof text, "unknown command %02x", command);
      Violation(text);
      return;
  }
}

}  // namespace kxdev
