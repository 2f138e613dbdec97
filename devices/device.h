// The framework of every simulated peer: a byte-in, byte-out state machine
// behind a USB device's two pipes. A device takes the PC's bytes in, answers
// after the time the real peer would take, keeps a record of everything it
// received, and can be told to misbehave at a given step of its dialogue.
// The same devices run inside the stand-in PC (simulated time) and inside
// kxsim.exe (real time); times are microseconds of the host's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/usb_control.h"

namespace kxdev {

using Bytes = std::vector<uint8_t>;

// How a device departs from its script at one step.
enum class Fault {
  kSilent,      // the answer is never sent
  kLate,        // the answer goes out `delay` microseconds later than normal
  kWrongBytes,  // `bytes` go out instead of the answer
  kDropLink,    // the link breaks when the answer would go out
};

// A plan: at answer number `step` (0 for the device's first answer of the
// connection), apply `fault`.
struct Plan {
  int step = 0;
  Fault fault = Fault::kSilent;
  uint64_t delay = 0;
  Bytes bytes;
};

// What the plans for answer number `step` make of an answer due at `due`:
// the bytes that go out and when, or none (`sent` false) when the answer is
// withheld or the link breaks at `due` (`link_dropped`).
struct PlannedAnswer {
  uint64_t due;
  Bytes bytes;
  bool sent = true;
  bool link_dropped = false;
};
PlannedAnswer ApplyPlans(const std::vector<Plan>& plans, int step, uint64_t due,
                         const Bytes& bytes);

// One write of the PC as the device received it.
struct Reception {
  uint64_t time;
  Bytes bytes;
};

class Device : public kxp::UsbFunction {
 public:
  // --- seen from the host (the stand-in PC or kxsim)
  void Connected(uint64_t now) override;
  void Disconnected(uint64_t now) override;
  void FromHost(const uint8_t* bytes, size_t count, uint64_t now) override;
  uint64_t NextToHost() override;
  size_t ToHost(uint64_t now, uint8_t* out, size_t max) override;
  uint64_t DropTime() override;
  uint64_t TakesDataAt(uint64_t now) override;

  // --- seen from a test
  void AddPlan(const Plan& plan);
  // Every write of the PC since the device was made, in order.
  std::vector<Reception> Received() const;
  // The same bytes, concatenated.
  Bytes ReceivedBytes() const;
  // Answers given (or withheld by a plan) in the current connection.
  int Steps() const;
  // Bytes sent at `time` whatever the PC does (a device that talks first).
  void SendAt(uint64_t time, const Bytes& bytes);
  // Connections the PC has made to the device.
  int Connections() const;
  // The device stops taking data at write number `write` of each connection
  // (0 for the first): that write blocks on the PC for `micros` from when it
  // begins (UINT64_MAX: until the PC cancels it, and so does every later
  // write), as a desk whose firmware has stopped reading its pipe.
  void StallWrite(int write, uint64_t micros);

 protected:
  // The device's state machine: called for every write of the PC with the
  // device's lock held. Answers go out through Answer.
  virtual void OnBytes(const uint8_t* bytes, size_t count, uint64_t now) = 0;
  // A fresh connection: the state machine starts over (lock held).
  virtual void OnConnected(uint64_t /*now*/) {}
  // Queues one answer, `delay` microseconds after `now`. Each call is one
  // step of the dialogue, which the plans refer to. Returns when the answer
  // goes out (a late plan included); UINT64_MAX when it never does.
  uint64_t Answer(uint64_t now, uint64_t delay, const Bytes& bytes);

  mutable std::mutex mutex_;

 private:
  struct Pending {
    uint64_t due;
    Bytes bytes;
    size_t taken;
  };
  void QueueLocked(uint64_t due, const Bytes& bytes);

  std::vector<Reception> received_;
  std::vector<Plan> plans_;
  std::deque<Pending> out_;
  int steps_ = 0;
  int connections_ = 0;
  uint64_t drop_time_ = UINT64_MAX;
  int writes_ = 0;  // writes taken in this connection
  int stall_write_ = -1;
  uint64_t stall_micros_ = 0;
  uint64_t stall_until_ = 0;  // 0: the stalled write has not begun yet
};

}  // namespace kxdev
