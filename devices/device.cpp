/*
 * Passes bytes between the host and a simulated device's state machine. Each write enters through
 * FromHost, is recorded and goes on to OnBytes; what the state machine gives to Answer is altered
 * by the plans and queued by due time until the host fetches it with ToHost. One non-recursive
 * mutex guards all of this and is already held inside OnBytes and OnConnected, so a subclass must
 * not call the public locking methods, such as SendAt or Steps, from there.
 */
#include "devices/device.h"

#include <algorithm>

#include "devices/locked.h"

namespace kxdev {

void Device::Connected(uint64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Whatever the device had queued for an earlier connection is gone.
  out_.clear();
  // Step and write numbers restart here while plans_ stays, so a plan for step 0 applies again in
  // each connection.
  steps_ = 0;
  drop_time_ = UINT64_MAX;
  writes_ = 0;
  stall_until_ = 0;
  ++connections_;
  OnConnected(now);
}

void Device::Disconnected(uint64_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  out_.clear();
}

void Device::FromHost(const uint8_t* bytes, size_t count, uint64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.push_back(Reception{now, Bytes(bytes, bytes + count)});
  ++writes_;
  // A write at or after the drop is still recorded and counted, but the state machine never sees
  // it.
  if (drop_time_ <= now) return;
  OnBytes(bytes, count, now);
}

uint64_t Device::NextToHost() {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_.empty() ? UINT64_MAX : out_.front().due;
}

size_t Device::ToHost(uint64_t now, uint8_t* out, size_t max) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  while (n < max && !out_.empty() && out_.front().due <= now) {
    Pending& p = out_.front();
    // An answer may leave in pieces: with max 3, five bytes go as 3 and then 2, and the entry is
    // removed only after the second piece.
    const size_t take = std::min(max - n, p.bytes.size() - p.taken);
    std::copy_n(p.bytes.begin() + static_cast<std::ptrdiff_t>(p.taken), take, out + n);
    p.taken += take;
    n += take;
    if (p.taken == p.bytes.size()) out_.pop_front();
  }
  return n;
}

uint64_t Device::DropTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  return drop_time_;
}

uint64_t Device::TakesDataAt(uint64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // FromHost counts a write once it is taken, so writes_ is here the number of the write about to
  // begin.
  if (stall_write_ < 0 || writes_ != stall_write_) return now;
  // The first question fixes the end of the stall, so that asking again later does not push it
  // back. UINT64_MAX is kept apart because adding it to now would wrap round.
  if (stall_until_ == 0)
    stall_until_ = stall_micros_ == UINT64_MAX ? UINT64_MAX : now + stall_micros_;
  return std::max(now, stall_until_);
}

void Device::StallWrite(int write, uint64_t micros) {
  std::lock_guard<std::mutex> lock(mutex_);
  stall_write_ = write;
  stall_micros_ = micros;
  stall_until_ = 0;
}

void Device::AddPlan(const Plan& plan) {
  std::lock_guard<std::mutex> lock(mutex_);
  plans_.push_back(plan);
}

std::vector<Reception> Device::Received() const {
  return LockedCopy(mutex_, received_);
}

Bytes Device::ReceivedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Bytes all;
  for (const Reception& r : received_) all.insert(all.end(), r.bytes.begin(), r.bytes.end());
  return all;
}

int Device::Steps() const {
  return LockedCopy(mutex_, steps_);
}

int Device::Connections() const {
  return LockedCopy(mutex_, connections_);
}

void Device::SendAt(uint64_t time, const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  QueueLocked(time, bytes);
}

uint64_t Device::Answer(uint64_t now, uint64_t delay, const Bytes& bytes) {
  const PlannedAnswer answer = ApplyPlans(plans_, steps_++, now + delay, bytes);
  if (answer.link_dropped) drop_time_ = std::min(drop_time_, answer.due);
  if (!answer.sent) return UINT64_MAX;
  QueueLocked(answer.due, answer.bytes);
  return answer.due;
}

// Several plans for one step combine in order: delays add up, the last wrong bytes win, and
// silence or a dropped link ends the search. Due at 1000, a delay of 500 followed by kDropLink
// breaks the link at 1500.
PlannedAnswer ApplyPlans(const std::vector<Plan>& plans, int step, uint64_t due,
                         const Bytes& bytes) {
  PlannedAnswer answer{due, bytes};
  for (const Plan& plan : plans) {
    if (plan.step != step) continue;
    switch (plan.fault) {
      case Fault::kSilent:
        answer.sent = false;
        return answer;
      case Fault::kLate:
        answer.due += plan.delay;
        break;
      case Fault::kWrongBytes:
        answer.bytes = plan.bytes;
        break;
      case Fault::kDropLink:
        answer.sent = false;
        answer.link_dropped = true;
        return answer;
    }
  }
  return answer;
}

void Device::QueueLocked(uint64_t due, const Bytes& bytes) {
  // An empty entry would make NextToHost announce a time at which there is nothing to read.
  if (bytes.empty()) return;
  // Bytes leave the device in the order of their times; equal times keep
  // the order in which they were queued.
  auto at = std::upper_bound(out_.begin(), out_.end(), due,
                             [](uint64_t t, const Pending& p) { return t < p.due; });
  out_.insert(at, Pending{due, bytes, 0});
}

}  // namespace kxdev
