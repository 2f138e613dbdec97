// The desk's KX-LINK port and the serial bus behind it, from the devices'
// side. The desk's firmware bridges the bus for the PC with console frames:
//   80 04 <bit rate, 32 bits LE> cs      sets the port's bit rate
//   80 05 L <L bytes> cs                 puts the bytes on the bus
//   80 06 M <window, 32 bits LE> cs      listens; answered by one
//   80 07 L <L bytes heard> cs           (at most M bytes, at most the window)
//   80 08 78                             ends the bus use of a command
// Every byte takes 10 bit times on the bus. A receiver hears a byte only
// when it was sent at the receiver's own bit rate: a UART at another rate
// sees framing errors and drops it. Overlapping transmissions are not
// modelled as collisions.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/desk/desk_firmware.h"
#include "devices/device.h"

namespace kxdev {

// Microseconds that one byte (start bit, 8 data bits, stop bit) takes.
uint64_t ByteMicros(uint32_t bit_rate);

class KxBus;

// A device on the bus. Hear comes with the desk's lock held; the device's
// own state is guarded by its mutex, as tests read it from their thread.
class BusPeripheral {
 public:
  virtual ~BusPeripheral() = default;
  // One byte the bridge put on the bus at `bit_rate`; its stop bit ended at
  // `end`.
  virtual void Hear(uint8_t byte, uint32_t bit_rate, uint64_t end, KxBus& bus) = 0;
  void AddPlan(const Plan& plan);
  // Answers given (or withheld by a plan) so far.
  int Steps() const;

 protected:
  // Sends an answer `delay` after `now` at the bit rate, shaped by the plan
  // of its step (mutex_ held). A plan that drops the link makes the device
  // leave the bus: it hears and answers nothing more.
  void Answer(KxBus& bus, uint64_t now, uint64_t delay, uint32_t bit_rate, const Bytes& bytes);
  bool Gone() const { return gone_; }

  mutable std::mutex mutex_;

 private:
  std::vector<Plan> plans_;
  int steps_ = 0;
  bool gone_ = false;
};

// One byte heard by the desk's port.
struct BusByte {
  uint64_t end;
  uint8_t value;
  uint32_t bit_rate;
};

// One transmission of the bridge, as the bus carried it.
struct BusTransmission {
  uint64_t start;
  uint32_t bit_rate;
  Bytes bytes;
};

class KxBus {
 public:
  void Attach(std::shared_ptr<BusPeripheral> peripheral);
  // The bridge's bytes, one after the other from `start`: every peripheral
  // hears each at its end. Returns the end of the last.
  uint64_t FromBridge(const Bytes& bytes, uint32_t bit_rate, uint64_t start);
  // A peripheral's bytes, one after the other from `start`, for the desk's
  // port.
  void FromPeripheral(const Bytes& bytes, uint32_t bit_rate, uint64_t start);
  // Where the desk's port takes the peripherals' bytes.
  void SetPortSink(std::function<void(const BusByte&)> sink);
  std::vector<BusTransmission> Transmissions() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<BusPeripheral>> peripherals_;
  std::function<void(const BusByte&)> port_sink_;
  std::vector<BusTransmission> transmissions_;
};

struct BridgeTiming {
  uint64_t start_transmit = 100;  // from a 0x05 frame to its first byte on the bus
  uint64_t answer = 200;          // from the end of a listen to its 0x07 frame
};

// The desk's bridge service (commands 0x04, 0x05, 0x06, 0x08). The port's
// receiver keeps what it hears until a listen takes it: a listen answers at
// once with what is waiting when that is its maximum count, else when the
// count is reached or the window has passed. A new bit rate, the end frame
// and a fresh connection empty the receiver.
class BridgeService : public DeskService {
 public:
  explicit BridgeService(std::shared_ptr<KxBus> bus, BridgeTiming timing = BridgeTiming());

  size_t FrameLength(const Bytes& frame) const override;
  void OnFrame(const Bytes& frame, uint64_t now, const AnswerFn& answer) override;
  void OnBadChecksum(const Bytes& frame, uint64_t now) override;
  void OnConnected(uint64_t now) override;

  uint32_t BitRate() const { return bit_rate_.load(); }
  // From the next listen on, answers `micros` after the window (or after the
  // maximum count was reached) instead of the timing's answer delay.
  void SetAnswerDelay(uint64_t micros) { answer_delay_ = micros; }
  // Bit rates set, in order; listens and end frames received.
  std::vector<uint32_t> BitRates() const;
  int Listens() const;
  int Ends() const;
  std::vector<std::string> Violations() const;

 private:
  uint32_t RateAt(uint64_t time) const;
  void Listen(uint8_t max_count, uint32_t window, uint64_t now, const AnswerFn& answer);

  std::shared_ptr<KxBus> bus_;
  BridgeTiming timing_;
  mutable std::mutex mutex_;  // what tests read
  std::atomic<uint32_t> bit_rate_{250000};
  std::atomic<uint64_t> answer_delay_;
  // (from time, bit rate) of every change, the first at time 0.
  std::vector<std::pair<uint64_t, uint32_t>> rate_changes_{{0, 250000}};
  std::vector<uint32_t> rates_set_;
  uint64_t transmit_free_ = 0;
  uint64_t flushed_until_ = 0;
  std::vector<BusByte> waiting_;  // by end time
  int listens_ = 0;
  int ends_ = 0;
  std::vector<std::string> violations_;
};

// A desk's KX-LINK port: the bridge service on commands 0x04 to 0x08 of the
// desk, onto `bus`.
std::shared_ptr<BridgeService> AddKxLinkBridge(DeskFirmware& desk, std::shared_ptr<KxBus> bus,
                                               BridgeTiming timing = BridgeTiming());

}  // namespace kxdev
