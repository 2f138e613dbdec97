// The main thread's receive blocks while the ring is empty: it takes a byte
// as soon as the receive thread has stored it, ends at its time-out exactly,
// and looks at the clock only a few times while it waits.
#include <algorithm>

#include "console/console_app_update.h"
#include "platform/clock_control.h"
#include "shell/command_session.h"
#include "tests/usblink/link_fixture.h"
#include "usblink/link_clock.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"

namespace {

using kxdev::Bytes;

class ReceiveWaitFixture : public LinkTest {
 protected:
  ReceiveWaitFixture() = default;
  explicit ReceiveWaitFixture(const kxp::PcOptions& options) : LinkTest(options) {}
  void SetUp() override {
    LinkTest::SetUp();
    desk = std::make_shared<kxdev::ScriptedPeer>();
    Attach(desk);
    ASSERT_TRUE(ConnectCommand(ReceiveThread));
  }
  std::shared_ptr<kxdev::ScriptedPeer> desk;
};

struct ArrivalCase {
  const char* name;
  uint64_t arrives;  // microseconds after the receive began
  uint32_t timeout;
  uint32_t taken;
  // Bounds on the clock readings of the whole receive: a receive that
  // polled the clock would read it once per 100 us at the most.
  uint64_t most_readings;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) {
  *os << c.name;
}

class ReceiveWaitTest : public ReceiveWaitFixture,
                        public ::testing::WithParamInterface<ArrivalCase> {
 protected:
  // One receive of the case's byte, timed and counted.
  void ExpectReceive(const ArrivalCase& c);
};

void ReceiveWaitTest::ExpectReceive(const ArrivalCase& c) {
  const uint64_t start = pc.Now();
  const uint64_t arrival = start + c.arrives;
  desk->SendAt(arrival, {0x06});
  const uint64_t readings_before = kxp::ClockReadings();
  uint8_t byte = 0;
  ASSERT_EQ(LinkReceive(&byte, 1, c.timeout), c.taken);
  const uint64_t end = pc.Now();
  const uint64_t readings = kxp::ClockReadings() - readings_before;
  if (c.taken == 1) {
    EXPECT_EQ(byte, 0x06);
    // Taken in the microsecond the receive thread stored it.
    EXPECT_GE(end, arrival);
    EXPECT_LE(end - arrival, 1u);
  } else {
    // Its first reading began the wait (one step at most after `start`);
    // it ends at its time-out, to the clock's step.
    EXPECT_GE(end - start, c.timeout);
    EXPECT_LE(end - start, c.timeout + 200u);
  }
  EXPECT_LE(readings, c.most_readings);
}

TEST_P(ReceiveWaitTest, TakesTheStoredByteAtOnceAndEndsOnTime) {
  ExpectReceive(GetParam());
}

// The store signal is spent by the wait it wakes: after a receive that a
// store woke, the receives that follow on the same link block as the first
// did, each with no more clock readings, and still end on time.
TEST_P(ReceiveWaitTest, LaterReceivesAreBoundedAsTheFirst) {
  desk->SendAt(pc.Now() + 50'000, {0x15});
  uint8_t first = 0;
  ASSERT_EQ(LinkReceive(&first, 1, 1'000'000), 1u);
  ASSERT_EQ(first, 0x15);
  for (int receive = 0; receive < 3; ++receive) {
    SCOPED_TRACE(receive);
    ExpectReceive(GetParam());
    // A byte that comes after a receive's time-out is not the next one's.
    Wait(GetParam().arrives);
    DiscardInput();
  }
}

// The receive blocks up to a timer tick (16 ms) before its end and polls the
// rest; it wakes for the window's paint service every 100 ms.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveWaitTest,
    ::testing::Values(ArrivalCase{"WhileBlocked", 50'000, 1'000'000, 1, 10},
                      ArrivalCase{"AfterSeveralPaintLooks", 750'000, 1'000'000, 1, 30},
                      ArrivalCase{"JustBeforeThePolledStretch", 983'000, 1'000'000, 1, 30},
                      ArrivalCase{"InThePolledStretch", 990'000, 1'000'000, 1, 200},
                      ArrivalCase{"LastMicrosecond", 999'900, 1'000'000, 1, 300},
                      ArrivalCase{"AtTheTimeout", 1'200'000, 1'000'000, 0, 300},
                      ArrivalCase{"LongTimeout", 30'000'000, 20'000'000, 0, 600},
                      ArrivalCase{"ShorterThanATick", 9'000, 10'000, 1, 200},
                      ArrivalCase{"ShortTimeout", 10'200, 10'000, 0, 200}),
    [](const auto& info) { return std::string(info.param.name); });

// A PC whose timed waits end on Windows' 15.6 ms timer tick: the receive
// still ends at its own time, and a stored byte still wakes it at once.
class TickedReceiveWaitTest : public ReceiveWaitFixture,
                              public ::testing::WithParamInterface<ArrivalCase> {
 protected:
  TickedReceiveWaitTest() : ReceiveWaitFixture(Ticked()) {}
  static kxp::PcOptions Ticked() {
    kxp::PcOptions options;
    options.sleep_granularity_micros = 15'625;
    return options;
  }
};

TEST_P(TickedReceiveWaitTest, EndsOnTimeWhenTimedWaitsEndLate) {
  const ArrivalCase& c = GetParam();
  const uint64_t start = pc.Now();
  const uint64_t arrival = start + c.arrives;
  desk->SendAt(arrival, {0x06});
  uint8_t byte = 0;
  ASSERT_EQ(LinkReceive(&byte, 1, c.timeout), c.taken);
  const uint64_t end = pc.Now();
  if (c.taken == 1) {
    EXPECT_LE(end - arrival, 1u);
  } else {
    EXPECT_GE(end - start, c.timeout);
    EXPECT_LE(end - start, c.timeout + 200u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TickedReceiveWaitTest,
                         ::testing::Values(ArrivalCase{"WhileBlocked", 50'000, 1'000'000, 1, 0},
                                           ArrivalCase{"LastMicrosecond", 999'900, 1'000'000, 1, 0},
                                           ArrivalCase{"AtTheTimeout", 1'200'000, 1'000'000, 0, 0},
                                           ArrivalCase{"TwoTicks", 40'000, 31'000, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A byte the receive thread stored while no receive waited was signalled to
// no one. A wait that follows finds it in the ring before it blocks: it
// returns at once, in the same microsecond, however long it may wait, and
// a receive started then takes the byte at once.
struct UntoldCase {
  const char* name;
  uint32_t remaining;  // microseconds left of the consumer's wait
};

void PrintTo(const UntoldCase& c, std::ostream* os) {
  *os << c.name;
}

class UntoldStoreTest : public ReceiveWaitFixture,
                        public ::testing::WithParamInterface<UntoldCase> {
 protected:
  // The desk's byte stored by the receive thread while the test's thread
  // (the consumer) does not wait.
  void StoreUntold(uint8_t byte) {
    desk->SendAt(pc.Now() + 1'000, {byte});
    Wait(2'000);
    ASSERT_EQ(RingUsed(), 1u);
  }
};

TEST_P(UntoldStoreTest, TheWaitThatFollowsReturnsAtOnce) {
  StoreUntold(0x06);
  const uint64_t before = pc.Now();
  LinkWait wait = StartLinkWait(GetParam().remaining);
  EXPECT_EQ(LinkAwaitBytes(&wait), 1u);
  // Its start's reading of the clock and its first time test at most.
  EXPECT_LE(pc.Now() - before, 200u);
  uint8_t byte = 0;
  ASSERT_TRUE(LinkTakeByte(&byte));
  EXPECT_EQ(byte, 0x06);
}

TEST_P(UntoldStoreTest, AReceiveThatFollowsTakesTheByteAtOnce) {
  StoreUntold(0x06);
  const uint64_t before = pc.Now();
  uint8_t ack = 0;
  EXPECT_EQ(LinkReceive(&ack, 1, GetParam().remaining), 1u);
  EXPECT_EQ(ack, 0x06);
  // The receive's own two readings of the clock (its start and its first
  // time test), a step of at most 100 us each.
  EXPECT_LE(pc.Now() - before, 200u);
  EXPECT_EQ(RingUsed(), 0u);
}

// Long enough to block for the paint service, to block a little, and too
// short to block at all (a look only).
INSTANTIATE_TEST_SUITE_P(Table, UntoldStoreTest,
                         ::testing::Values(UntoldCase{"Second", 1'000'000},
                                           UntoldCase{"JustOverATick", 20'000},
                                           UntoldCase{"UnderATick", 10'000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer of several chunks: every byte is taken as its chunk is stored,
// and the receive ends with the last one.
TEST_F(ReceiveWaitFixture, TakesEveryChunkAsItComes) {
  const uint64_t start = pc.Now();
  desk->SendAt(start + 20'000, {0x80, 0x7F});
  desk->SendAt(start + 300'000, {0x04});
  desk->SendAt(start + 700'000, {0xFD});
  EXPECT_TRUE(LinkExpect(kConsoleAck.data(), kConsoleAck.size(), 1'000'000));
  EXPECT_LE(pc.Now() - (start + 700'000), 1u);
}

// The one wait under every receive: a wait that began `began` us before the
// first look (the Vinculum's drain continues the answer window of its
// send) counts from its own start. A byte that comes just inside its time
// is counted as it is stored; one just outside is not, and the wait ends
// at its time.
struct AwaitCase {
  const char* name;
  uint64_t began;    // how long before the first look the wait started
  uint64_t arrives;  // after the wait's start
  uint32_t timeout;
  uint32_t counted;  // what the look returns
};

void PrintTo(const AwaitCase& c, std::ostream* os) {
  *os << c.name;
}

class AwaitTest : public ReceiveWaitFixture, public ::testing::WithParamInterface<AwaitCase> {};

TEST_P(AwaitTest, CountsWhatCameWithinItsTimeAndEndsOnTime) {
  const AwaitCase& c = GetParam();
  const uint32_t start = WaitMicros();
  const uint64_t started = pc.Now();
  desk->SendAt(started + c.arrives, {0x06, 0x07, 0x08});
  Wait(c.began);
  LinkWait wait = ContinueLinkWait(start, c.timeout);
  EXPECT_EQ(LinkAwaitBytes(&wait), c.counted);
  const uint64_t end = pc.Now();
  if (c.counted > 0) {
    // Counted in the microsecond it was stored, and left in the ring.
    EXPECT_LE(end - (started + c.arrives), 1u);
    EXPECT_EQ(RingUsed(), c.counted);
  } else {
    // At its time, or at once when that was past before the first look.
    const uint64_t due = std::max<uint64_t>(c.timeout, c.began);
    EXPECT_GE(end - started, due);
    EXPECT_LE(end - started, due + 200u);
    EXPECT_EQ(RingUsed(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AwaitTest,
    ::testing::Values(AwaitCase{"FreshWaitJustInside", 0, 1'999'900, 2'000'000, 3},
                      AwaitCase{"FreshWaitJustOutside", 0, 2'000'100, 2'000'000, 0},
                      AwaitCase{"ContinuedWaitJustInside", 1'500'000, 1'999'900, 2'000'000, 3},
                      AwaitCase{"ContinuedWaitJustOutside", 1'500'000, 2'000'100, 2'000'000, 0},
                      // Its time was up before the first look: nothing is
                      // counted, however long the wait could have lasted.
                      AwaitCase{"ContinuedWaitAlreadyOver", 2'100'000, 2'200'000, 2'000'000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A wait whose time is up counts nothing, even bytes that are waiting: a
// receive takes no byte once its time-out is reached.
TEST_F(ReceiveWaitFixture, AWaitOverCountsNoWaitingByte) {
  desk->SendAt(pc.Now() + 1'000, {0x06});
  Wait(2'000);
  ASSERT_EQ(RingUsed(), 1u);
  const uint32_t start = WaitMicros();
  Wait(10'000);
  LinkWait wait = ContinueLinkWait(start, 10'000);
  EXPECT_EQ(LinkAwaitBytes(&wait), 0u);
  EXPECT_EQ(RingUsed(), 1u);
}

}  // namespace
