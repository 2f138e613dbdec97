/*
 * Simulates the bus between the desk's bridge and the peripherals by calculating times instead of
 * waiting. A transmit frame goes from OnFrame through KxBus::FromBridge to each peripheral's Hear,
 * and answers given there return within the same call through FromPeripheral into the bridge's
 * waiting_ list, stamped with the times at which their bytes end. That list can therefore hold
 * bytes that end later than the current frame. A later listen frame takes from it what its window,
 * the last flush and the bit rate allow.
 */
#include "devices/kxbus/kx_bus.h"

#include <algorithm>
#include <cstdio>

#include "devices/locked.h"

namespace kxdev {

namespace {
constexpr uint8_t kStart = 0x80;
constexpr uint8_t kSetBitRate = 0x04;
constexpr uint8_t kTransmit = 0x05;
constexpr uint8_t kListen = 0x06;
constexpr uint8_t kBusData = 0x07;
constexpr uint8_t kEnd = 0x08;
constexpr uint64_t kBitsPerByte = 10;

// A console frame for the pipe: checksum added, every later 0x80 doubled.
Bytes ConsoleFrame(Bytes frame) {
  uint8_t sum = 0;
  for (uint8_t b : frame) sum = static_cast<uint8_t>(sum + b);
  // Makes all bytes add up to 0 modulo 256: 80 07 00 adds up to 87, so 79 follows. The loop below
  // doubles the checksum too if it is 0x80.
  frame.push_back(static_cast<uint8_t>(0x100 - sum));
  Bytes wire = {frame[0]};
  for (size_t i = 1; i < frame.size(); ++i) {
    wire.push_back(frame[i]);
    if (frame[i] == kStart) wire.push_back(kStart);
  }
  return wire;
}

uint32_t Le32(const Bytes& frame, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(frame[at + i]) << (8 * i);
  return value;
}
}  // namespace

uint64_t ByteMicros(uint32_t bit_rate) {
  if (bit_rate == 0) return UINT32_MAX;
  // Rounded up to whole microseconds: at 115200 bit/s a byte takes 86.8, counted as 87.
  return (kBitsPerByte * 1'000'000 + bit_rate - 1) / bit_rate;
}

// ---- peripherals

void BusPeripheral::AddPlan(const Plan& plan) {
  std::lock_guard<std::mutex> lock(mutex_);
  plans_.push_back(plan);
}

int BusPeripheral::Steps() const {
  return LockedCopy(mutex_, steps_);
}

// Takes no lock, so Hear must hold the peripheral's mutex when it calls this. Withheld answers use
// up a step number as well, and a dropped link sets gone_ at once, not at the answer's due time.
void BusPeripheral::Answer(KxBus& bus, uint64_t now, uint64_t delay, uint32_t bit_rate,
                           const Bytes& bytes) {
  const PlannedAnswer answer = ApplyPlans(plans_, steps_++, now + delay, bytes);
  if (answer.link_dropped) gone_ = true;
  if (answer.sent && !answer.bytes.empty()) bus.FromPeripheral(answer.bytes, bit_rate, answer.due);
}

// ---- the bus

void KxBus::Attach(std::shared_ptr<BusPeripheral> peripheral) {
  std::lock_guard<std::mutex> lock(mutex_);
  peripherals_.push_back(std::move(peripheral));
}

uint64_t KxBus::FromBridge(const Bytes& bytes, uint32_t bit_rate, uint64_t start) {
  std::vector<std::shared_ptr<BusPeripheral>> listeners;
  {
    // The lock must end before Hear is called, because a peripheral answers from inside it through
    // FromPeripheral, which takes the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    listeners = peripherals_;
    transmissions_.push_back({start, bit_rate, bytes});
  }
  const uint64_t each = ByteMicros(bit_rate);
  uint64_t end = start;
  for (uint8_t byte : bytes) {
    // Bytes are stamped with their end: from start 1000 at 115200 bit/s the first two end at 1087
    // and 1174.
    end += each;
    for (const auto& peripheral : listeners) peripheral->Hear(byte, bit_rate, end, *this);
  }
  return end;
}

void KxBus::FromPeripheral(const Bytes& bytes, uint32_t bit_rate, uint64_t start) {
  std::function<void(const BusByte&)> sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = port_sink_;
  }
  if (!sink) return;
  const uint64_t each = ByteMicros(bit_rate);
  uint64_t end = start;
  for (uint8_t byte : bytes) {
    end += each;
    sink(BusByte{end, byte, bit_rate});
  }
}

void KxBus::SetPortSink(std::function<void(const BusByte&)> sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  port_sink_ = std::move(sink);
}

std::vector<BusTransmission> KxBus::Transmissions() const {
  return LockedCopy(mutex_, transmissions_);
}

// ---- the desk's bridge

BridgeService::BridgeService(std::shared_ptr<KxBus> bus, BridgeTiming timing)
    : bus_(std::move(bus)), timing_(timing), answer_delay_(timing.answer) {
  // The port's receiver; the bus calls it while the desk handles a frame,
  // with the desk's lock held.
  bus_->SetPortSink([this](const BusByte& byte) {
    // Kept in order of end time, on which Listen relies when it stops at the first byte beyond its
    // window.
    auto at = std::upper_bound(waiting_.begin(), waiting_.end(), byte.end,
                               [](uint64_t t, const BusByte& b) { return t < b.end; });
    waiting_.insert(at, byte);
  });
}

// Gives the whole length with start byte and checksum, or 0 while too few bytes have come to tell.
// A transmit frame has three bytes before its data and one after, so a count of 3 gives 7.
size_t BridgeService::FrameLength(const Bytes& frame) const {
  if (frame.size() < 2) return 0;
  switch (frame[1]) {
    case kSetBitRate:
      return 7;
    case kTransmit:
      return frame.size() < 3 ? 0 : frame[2] + 4u;
    case kListen:
      return 8;
    case kEnd:
      return 3;
    default:
      return SIZE_MAX;
  }
}

uint32_t BridgeService::RateAt(uint64_t time) const {
  uint32_t rate = rate_changes_.front().second;
  // Changes are stored in order of time, so the last one that is not later than `time` wins. The
  // list must not be empty.
  for (const auto& [from, r] : rate_changes_)
    if (from <= time) rate = r;
  return rate;
}

void BridgeService::OnFrame(const Bytes& frame, uint64_t now, const AnswerFn& answer) {
  switch (frame[1]) {
    case kSetBitRate: {
      const uint32_t rate = Le32(frame, 2);
      bit_rate_ = rate;
      // The history is needed besides bit_rate_ because Listen judges each byte by the rate in
      // force when it ended, even if the rate has changed since.
      rate_changes_.emplace_back(now, rate);
      flushed_until_ = now;  // the UART starts afresh
      std::lock_guard<std::mutex> lock(mutex_);
      rates_set_.push_back(rate);
      return;
    }
    case kTransmit: {
      const Bytes bytes(frame.begin() + 3, frame.end() - 1);
      // Transmissions never overlap: if the previous one ends at 5000 and this one would be ready
      // at 3000, it starts at 5000.
      const uint64_t start = std::max(now + timing_.start_transmit, transmit_free_);
      transmit_free_ = bus_->FromBridge(bytes, bit_rate_, start);
      return;
    }
    case kListen:
      Listen(frame[2], Le32(frame, 3), now, answer);
      return;
    case kEnd: {
      flushed_until_ = now;
      std::lock_guard<std::mutex> lock(mutex_);
      ++ends_;
      return;
    }
  }
}

// Works out the whole result at once and lets the answer's delay stand for the listening. With now
// 1000, a window of 500 and a count of 2, bytes ending at 1087 and 1174 make it done at 1174; with
// only the first of them it is done at 1500.
void BridgeService::Listen(uint8_t max_count, uint32_t window, uint64_t now,
                           const AnswerFn& answer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++listens_;
  }
  const uint64_t window_end = now + window;
  Bytes heard;
  uint64_t done = window_end;
  // The loop does not run for a count of 0, which would otherwise wait out the whole window.
  if (max_count == 0) done = now;
  size_t i = 0;
  while (i < waiting_.size() && heard.size() < max_count && waiting_[i].end <= window_end) {
    const BusByte& byte = waiting_[i++];
    // Bytes from before the last flush, or at a rate the port was not set
    // to when they ended, were never received.
    if (byte.end <= flushed_until_ || byte.bit_rate != RateAt(byte.end)) continue;
    heard.push_back(byte.value);
    // The byte may have ended before the listen came; without the max, done - now would wrap
    // round.
    if (heard.size() == max_count) done = std::max(now, byte.end);
  }
  // Bytes passed over are removed too, while those beyond the window or the count stay for the
  // next listen.
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(i));
  Bytes frame = {kStart, kBusData, static_cast<uint8_t>(heard.size())};
  frame.insert(frame.end(), heard.begin(), heard.end());
  answer(done - now + answer_delay_.load(), ConsoleFrame(frame));
}

void BridgeService::OnBadChecksum(const Bytes& frame, uint64_t) {
  char text[48];
  std::snprintf(text, sizeof text, "bridge frame %02x with a bad checksum", frame[1]);
  std::lock_guard<std::mutex> lock(mutex_);
  violations_.push_back(text);
}

void BridgeService::OnConnected(uint64_t now) {
  // Only what ended up to now is discarded; the bit rate and transmit_free_ carry over from the
  // earlier connection.
  flushed_until_ = now;
}

std::vector<uint32_t> BridgeService::BitRates() const {
  return LockedCopy(mutex_, rates_set_);
}

int BridgeService::Listens() const {
  return LockedCopy(mutex_, listens_);
}

int BridgeService::Ends() const {
  return LockedCopy(mutex_, ends_);
}

std::vector<std::string> BridgeService::Violations() const {
  return LockedCopy(mutex_, violations_);
}

std::shared_ptr<BridgeService> AddKxLinkBridge(DeskFirmware& desk, std::shared_ptr<KxBus> bus,
                                               BridgeTiming timing) {
  auto bridge = std::make_shared<BridgeService>(std::move(bus), timing);
  // All four commands share one instance, since a listen must find what an earlier transmit
  // brought into waiting_.
  for (uint8_t command : {kSetBitRate, kTransmit, kListen, kEnd}) desk.AddService(command, bridge);
  return bridge;
}

}  // namespace kxdev
