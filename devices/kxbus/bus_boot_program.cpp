/*
 * Puts the boot protocol on the bus as a peripheral. Hear filters each byte by its bit rate,
 * records it and feeds it to the protocol, whose answers go back through BusPeripheral::Answer,
 * where plans can still change them. Until the protocol has synchronised only 00 bytes count, and
 * afterwards only bytes at the listening rate. The protocol's state and the records are shared
 * with the query methods through mutex_.
 */
#include "devices/kxbus/bus_boot_program.h"

#include "devices/locked.h"

namespace kxdev {

BootConfig PeripheralBootConfig() {
  BootConfig c;
  c.device_codes = {"3K10"};
  c.product_name = "KX-LINK PERIPHERAL";
  c.clock_modes = {0x00};
  c.programming_unit = 128;
  c.input_clock = 1600;
  c.clock_types = 1;
  c.ratios = {1, 3, 1, 2, 4};
  c.frequencies = {1, 0x03, 0xE8, 0x06, 0x40};
  c.sync_zeros = 3;
  return c;
}

BootTiming PeripheralBootTiming() {
  BootTiming t;
  t.answer = 200;
  t.erase = 1'200'000;
  t.load_writer = 40'000;
  t.row_base = 400;
  t.row_per_byte = 5;
  return t;
}

BootTiming QuickPeripheralBootTiming() {
  // Only the two longest waits shrink, erase from 1'200'000 to 50'000 and load_writer from 40'000
  // to 5'000; the other times stay those of the normal peripheral.
  BootTiming t = PeripheralBootTiming();
  t.erase = 50'000;
  t.load_writer = 5'000;
  return t;
}

BusBootProgram::BusBootProgram(std::shared_ptr<FlashMemory> flash, BootConfig config,
                               BootTiming timing)
    : protocol_(std::move(flash), std::move(config), timing) {}

uint32_t BusBootProgram::ListeningRate() const {
  // The protocol counts in 100 bit/s, so 1152 means 115200. While it reports 0, the measured rate
  // holds. The caller must hold mutex_, since Hear calls this with it locked.
  if (protocol_.BitRate() != 0) return static_cast<uint32_t>(protocol_.BitRate()) * 100;
  return measured_rate_;
}

void BusBootProgram::Hear(uint8_t byte, uint32_t bit_rate, uint64_t end, KxBus& bus) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Gone()) return;
  if (!protocol_.Synchronised()) {
    // The measurement takes 00 bytes at whatever rate they come.
    if (byte != 0x00) return;
    // Each 00 overwrites the rate, so the one that completes the synchronisation decides it.
    measured_rate_ = bit_rate;
  } else if (bit_rate != ListeningRate()) {
    return;
  }
  heard_.push_back(byte);
  // Answers go out at the rate in force when the command came: the 06 to a
  // new bit rate still at the old one.
  const uint32_t answer_rate = ListeningRate();
  // The delay counts from the end of this byte. The callback refers to locals of Hear and is valid
  // only while Hear runs.
  protocol_.Take(&byte, 1, [&](uint64_t delay, const Bytes& answer) {
    Answer(bus, end, delay, answer_rate, answer);
  });
}

void BusBootProgram::AddFault(const BootFault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  protocol_.AddFault(fault);
}

std::shared_ptr<FlashMemory> BusBootProgram::Flash() const {
  return protocol_.Flash();
}

std::vector<uint32_t> BusBootProgram::Rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.Rows();
}

bool BusBootProgram::Erased() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.Erased();
}

bool BusBootProgram::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.Finished();
}

std::vector<std::string> BusBootProgram::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.Violations();
}

int BusBootProgram::BitRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.BitRate();
}

int BusBootProgram::ClockMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.ClockMode();
}

uint32_t BusBootProgram::MeasuredRate() const {
  // Hear writes this only before synchronisation, so a bit rate accepted later shows in BitRate()
  // and not here.
  return LockedCopy(mutex_, measured_rate_);
}

Bytes BusBootProgram::Heard() const {
  return LockedCopy(mutex_, heard_);
}

void BusBootProgram::SetFinishedHook(std::function<void(const FlashMemory&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  protocol_.SetFinishedHook(std::move(hook));
}

}  // namespace kxdev
