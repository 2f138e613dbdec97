/*
 * Matches the incoming bytes against a script, one step at a time, and sends a step's answer once
 * its bytes are complete. A new connection starts again at the first step, and input after the
 * last step is ignored.
 */
#include "devices/scripted_peer.h"

#include <algorithm>

#include "devices/locked.h"

namespace kxdev {

void ScriptedPeer::AddStep(const ScriptStep& step) {
  std::lock_guard<std::mutex> lock(mutex_);
  steps_.push_back(step);
}

size_t ScriptedPeer::StepsDone() const {
  return LockedCopy(mutex_, next_);
}

void ScriptedPeer::OnConnected(uint64_t) {
  next_ = 0;
  input_.clear();
}

void ScriptedPeer::OnBytes(const uint8_t* bytes, size_t count, uint64_t now) {
  for (size_t i = 0; i < count; ++i) {
    if (next_ >= steps_.size()) return;
    input_.push_back(bytes[i]);
    const Bytes& expect = steps_[next_].expect;
    // Keep only the longest tail of the input that can still become the
    // expected bytes.
    while (!input_.empty() && !std::equal(input_.begin(), input_.end(), expect.begin(),
                                          expect.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                               input_.size(), expect.size()))))
      input_.erase(input_.begin());
    // With 01 01 02 expected, the input 01 01 01 02 loses only its first 01 and still completes
    // the step.
    if (input_.size() == expect.size()) {
      const ScriptStep& step = steps_[next_++];
      input_.clear();
      Answer(now, step.delay, step.answer);
    }
  }
}

}  // namespace kxdev
