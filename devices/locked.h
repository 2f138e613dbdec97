// The simulated peers run on their own threads; what a test reads of them is
// a copy taken under the peer's lock.
#pragma once

#include <mutex>

namespace kxdev {

template <typename T>
T LockedCopy(std::mutex& mutex, const T& member) {
  std::lock_guard<std::mutex> lock(mutex);
  return member;
}

}  // namespace kxdev
