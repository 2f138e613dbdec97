// The receive ring's store and wait in real time, with two threads of their
// own (for ThreadSanitizer): no wait ends by its time-out while a byte that
// it could take stood in the ring before it blocked, and every byte arrives
// once, in order. Bounded in bytes and in time, whatever the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/pc.h"
#include "usblink/link_state.h"
#include "usblink/receive_ring.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBytes = 3000;
// A wait that a store should end: long against the producer's pauses, so
// that one that runs out stands out; short enough that a fault costs little.
constexpr DWORD kWaitMillis = 50;
// The test gives up after this, with what it has seen so far.
constexpr auto kTimeLimit = std::chrono::seconds(4);

class RingStressTest : public ::testing::Test {
 protected:
  RingStressTest() : pc(RealTime()) {}
  static kxp::PcOptions RealTime() {
    kxp::PcOptions options;
    options.simulated_time = false;
    return options;
  }
  void SetUp() override {
    ResetLinkState();
    PrepareStoreSignal();
  }
  void TearDown() override { ResetLinkState(); }
  kxp::Pc pc;
};

TEST_F(RingStressTest, NoWaitRunsOutWhileAByteStoodInTheRing) {
  // Bytes stored, counted only once RingStore has returned: each one counted
  // is in the ring (or taken) from then on.
  std::atomic<uint32_t> stored{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> producer_done{false};
  // The consumer held up between its look and its wait: it asks for one
  // store (kAsked), the producer makes it and keeps still (kStored) until the
  // consumer's wait is over (kFree).
  enum Hold { kFree, kAsked, kStored };
  std::atomic<int> hold{kFree};
  const Clock::time_point end = Clock::now() + kTimeLimit;

  std::thread producer([&] {
    uint32_t next = 0;
    uint32_t pause = 1;
    while (next < kBytes && !stop.load()) {
      if (RingRoom() == 0) {
        std::this_thread::yield();
        continue;
      }
      const bool asked = hold.load() == kAsked;
      const uint8_t byte = static_cast<uint8_t>(next);
      RingStore(&byte, 1);
      stored.store(++next);
      if (asked) {
        hold = kStored;
        while (hold.load() == kStored && !stop.load()) std::this_thread::yield();
        continue;
      }
      // Uneven pauses: sometimes none (bursts), sometimes long enough for
      // the consumer to empty the ring and wait.
      pause = pause * 1103515245u + 12345u;
      const uint32_t kind = (pause >> 16) % 8;
      if (kind < 3) continue;
      if (kind < 6) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds((pause >> 8) % 200));
      }
    }
    producer_done = true;
  });

  uint32_t taken = 0;
  uint32_t out_of_order = 0;
  uint32_t waits = 0;
  // Waits that began with a byte in the ring that the consumer had not been
  // told about: the case the look before blocking is for.
  uint32_t untold_waits = 0;
  uint32_t run_out_with_a_byte = 0;
  while (taken < kBytes && Clock::now() < end) {
    uint8_t byte = 0;
    if (RingTake(&byte)) {
      if (byte != static_cast<uint8_t>(taken)) ++out_of_order;
      ++taken;
      continue;
    }
    // The ring was empty. Every few times the consumer is held up here
    // until the producer has stored again, as a consumer thread that lost
    // the processor between its look and its wait: that store finds no one
    // waiting and signals nothing, and no other store comes during the wait.
    if (waits % 4 == 3) {
      hold = kAsked;
      while (hold.load() != kStored && !producer_done.load() && Clock::now() < end)
        std::this_thread::yield();
    }
    const uint32_t before_wait = stored.load();
    const bool woken = RingWaitForStore(kWaitMillis);
    hold = kFree;
    ++waits;
    if (before_wait > taken) ++untold_waits;
    if (!woken && before_wait > taken) {
      ++run_out_with_a_byte;
      break;  // one is enough; each costs a whole wait
    }
  }
  stop = true;
  producer.join();

  EXPECT_EQ(run_out_with_a_byte, 0u) << "after " << waits << " waits, " << taken << " bytes";
  EXPECT_EQ(out_of_order, 0u);
  // The run did what it is for: the consumer waited with bytes in the ring
  // it had not been told about, and (unless the machine was too slow to get
  // through in the time) took every byte.
  EXPECT_GT(untold_waits, 0u);
  if (Clock::now() < end) {
    EXPECT_EQ(taken, kBytes);
  }
}

}  // namespace
