// The link threads on a PC that runs in real time with a long Sleep tick, so
// that a link thread that waits a tick (a traffic log held by another
// program, a read that brought nothing) is caught in the middle of it.
#include <chrono>
#include <thread>

#include "mac/mac_address.h"
#include "shell/prompts.h"
#include "tests/usblink/link_fixture.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

using kxdev::Bytes;

constexpr uint64_t kTickMicros = 100'000;

kxp::PcOptions SlowTick() {
  kxp::PcOptions options;
  options.simulated_time = false;
  options.sleep_granularity_micros = kTickMicros;
  return options;
}

class SlowTickLinkTest : public LinkTest {
 protected:
  SlowTickLinkTest() : LinkTest(SlowTick()) {}

  // Starts the link thread and opens the desk's pipes; waits (in real time)
  // until the thread has begun reading.
  void Open(LPTHREAD_START_ROUTINE procedure) {
    desk = std::make_shared<kxdev::ScriptedPeer>();
    path = Attach(desk);
    StartLinkThread(procedure);
    UsbOpen(0x1D2B, 3);
    ASSERT_TRUE(LinkOpen());
    for (int i = 0; i < 2000 && kxp::UsbReadsBegun(path) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(kxp::UsbReadsBegun(path), 0);
  }
  // Sends bytes now and waits until the link thread has taken them from the
  // pipe.
  void SendNowAndWaitTaken(const Bytes& bytes) {
    desk->SendAt(pc.Now(), bytes);
    while (desk->NextToHost() != UINT64_MAX) std::this_thread::yield();
  }

  std::shared_ptr<kxdev::ScriptedPeer> desk;
  std::string path;
};

// Bytes that the receive thread has read and is still logging (the log is
// held by another program, so it tries again a tick later) do not reach the
// ring after a DiscardInput; what comes afterwards does.
TEST_F(SlowTickLinkTest, DiscardInputIsABarrier) {
  Open(ReceiveThread);
  pc.Fail({"fopen", "log.txt", 0, -1, ERROR_SHARING_VIOLATION});
  SendNowAndWaitTaken({1, 2, 3});
  // The thread is now waiting a tick to try its log entry again.
  std::this_thread::sleep_for(std::chrono::microseconds(kTickMicros / 2));
  DiscardInput();
  std::this_thread::sleep_for(std::chrono::microseconds(4 * kTickMicros));
  EXPECT_EQ(RingUsed(), 0u);
  pc.ClearFailures();
  desk->SendAt(pc.Now(), {4});
  uint8_t byte = 0;
  ASSERT_EQ(LinkReceive(&byte, 1, 2'000'000), 1u);
  EXPECT_EQ(byte, 4);
}

// A link thread that is being stopped while another program holds the
// traffic log gives its entry up instead of trying again.
TEST_F(SlowTickLinkTest, StoppingThreadGivesUpAHeldLog) {
  Open(ReceiveThread);
  // The other program lets go after two tries; a third would succeed.
  pc.Fail({"fopen", "log.txt", 0, 2, ERROR_SHARING_VIOLATION});
  SendNowAndWaitTaken({0x55});
  StopLinkThread();
  EXPECT_EQ(Log().find("->PC"), std::string::npos);
  EXPECT_EQ(RingUsed(), 0u);
}

struct ReaderCase {
  const char* name;
  LPTHREAD_START_ROUTINE procedure;
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
  *os << c.name;
}

class EmptyReadTest : public SlowTickLinkTest, public ::testing::WithParamInterface<ReaderCase> {};

// A read that succeeds with no byte is followed by the next only a tick
// later: one read per tick, not a loop that spins.
TEST_P(EmptyReadTest, WaitsATickBeforeTheNextRead) {
  pc.Fail({"ReadFile", "", 0, -1, ERROR_SUCCESS});
  Open(GetParam().procedure);
  const int before = kxp::UsbReadsBegun(path);
  std::this_thread::sleep_for(std::chrono::microseconds(5 * kTickMicros + kTickMicros / 2));
  const int reads = kxp::UsbReadsBegun(path) - before;
  EXPECT_GE(reads, 2);  // it goes on reading
  EXPECT_LE(reads, 7);  // five or six ticks, and a little slack
  pc.ClearFailures();
}

INSTANTIATE_TEST_SUITE_P(Readers, EmptyReadTest,
                         ::testing::Values(ReaderCase{"ReceiveThread", ReceiveThread},
                                           ReaderCase{"MacReceiveThread", MacReceiveThread}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
