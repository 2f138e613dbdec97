// The simplest peer: a script of steps, each "when these bytes have come,
// answer those after this long". Bytes that match no step are recorded and
// otherwise ignored. Enough for tests of the link itself; the desk's firmware
// and the other peers build their own state machines on Device.
#pragma once

#include <cstdint>

#include "devices/device.h"

namespace kxdev {

struct ScriptStep {
  Bytes expect;        // the bytes that complete the step
  Bytes answer;        // may be empty: the step is answered with silence
  uint64_t delay = 0;  // microseconds from the last expected byte
};

class ScriptedPeer : public Device {
 public:
  ScriptedPeer() = default;
  explicit ScriptedPeer(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {}
  void AddStep(const ScriptStep& step);
  // Steps completed in the current connection.
  size_t StepsDone() const;

 protected:
  void OnBytes(const uint8_t* bytes, size_t count, uint64_t now) override;
  void OnConnected(uint64_t now) override;

 private:
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  Bytes input_;  // bytes of the step in progress
};

// Answers every write with the same bytes at once (after `delay`).
class EchoPeer : public Device {
 public:
  explicit EchoPeer(uint64_t delay = 0) : delay_(delay) {}

 protected:
  void OnBytes(const uint8_t* bytes, size_t count, uint64_t now) override {
    Answer(now, delay_, Bytes(bytes, bytes + count));
  }

 private:
  uint64_t delay_;
};

}  // namespace kxdev
