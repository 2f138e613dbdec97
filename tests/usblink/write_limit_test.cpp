// The send path's time limit: a write that the desk does not take within
// kWriteLimitMillis is cancelled and fails like any failed write.
#include <regex>

#include "platform/clock_control.h"
#include "shell/prompts.h"
#include "tests/usblink/link_fixture.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/link_send.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"
#include "usblink/write_watchdog.h"

namespace {

using kxdev::Bytes;

constexpr uint64_t kLimitMicros = 10'000'000;

TEST(WriteLimit, IsTenSeconds) {
  EXPECT_EQ(kWriteLimitMillis, 10000u);
}

// The time stamp of the last sent-bytes entry: when the write began.
uint64_t LastSendTime(const std::vector<std::string>& lines) {
  const std::regex sent("Time:([0-9a-f]{8}) Mesa<- .*");
  uint64_t time = 0;
  std::smatch match;
  for (const std::string& line : lines)
    if (std::regex_match(line, match, sent)) time = std::stoull(match[1].str(), nullptr, 16);
  return time;
}

struct StallCase {
  const char* name;
  uint64_t stall;  // how long the desk leaves the write waiting
  bool taken;
  uint64_t ends;  // microseconds after the write began
};

void PrintTo(const StallCase& c, std::ostream* os) {
  *os << c.name;
}

class WriteStallTest : public LinkTest, public ::testing::WithParamInterface<StallCase> {};

// The limit is met in simulated time: the clock never waits for a busy
// thread until its real-time guard gives up.
TEST_P(WriteStallTest, WriteEndsWithinTheLimit) {
  const StallCase& c = GetParam();
  const int guards = kxp::ClockGuardsSpent();
  auto desk = std::make_shared<kxdev::ScriptedPeer>();
  const std::string path = Attach(desk);
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  const uint8_t first[4] = {0x80, 0x7F, 0x00, 0x01};
  LinkSend(first, sizeof first);
  desk->StallWrite(1, c.stall);
  const uint8_t second[4] = {0x80, 0x7F, 0x01, 0x00};
  LinkSend(second, sizeof second);
  const uint64_t began = LastSendTime(LogLines());
  ASSERT_NE(began, 0u);
  if (c.stall != 0) {
    EXPECT_EQ(kxp::UsbBlockedWriteEnded(path) - began, c.ends);
  }
  // A taken write returns at once; a cancelled one closes the link, and
  // stopping the receive thread may cost a few milliseconds more when it is
  // between two reads.
  if (c.taken) {
    EXPECT_EQ(pc.Now() - began, c.ends);
  } else {
    EXPECT_GE(pc.Now() - began, c.ends);
  }
  EXPECT_EQ(LinkOpen(), c.taken);
  EXPECT_EQ(kxp::UsbPipesOpen(path), c.taken);
  EXPECT_EQ(kxp::ClosesDuringBlockedRead(), 0);
  const std::vector<kxdev::Reception> received = desk->Received();
  ASSERT_EQ(received.size(), c.taken ? 2u : 1u);
  if (c.taken) {
    EXPECT_EQ(received[1].bytes, Bytes(second, second + 4));
    EXPECT_EQ(received[1].time, began + c.stall);
  }
  // Later sends of a cancelled link do nothing; the link can be made again.
  LinkSend(first, sizeof first);
  EXPECT_EQ(desk->Received().size(), c.taken ? 3u : 1u);
  DisconnectCommand();
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  desk->StallWrite(-1, 0);
  LinkSend(first, sizeof first);
  EXPECT_TRUE(LinkOpen());
  DisconnectCommand();
  EXPECT_EQ(kxp::ClockGuardsSpent(), guards);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteStallTest,
    ::testing::Values(StallCase{"TakenAtOnce", 0, true, 0},
                      StallCase{"TakenJustInside", kLimitMicros - 1, true, kLimitMicros - 1},
                      StallCase{"TakenAtTheLimit", kLimitMicros, false, kLimitMicros},
                      StallCase{"NeverTaken", UINT64_MAX, false, kLimitMicros}),
    [](const auto& info) { return std::string(info.param.name); });

// Each write gets its own limit: writes that each wait almost the limit go
// through one after the other.
TEST_F(LinkTest, EveryWriteHasItsOwnLimit) {
  auto desk = std::make_shared<kxdev::ScriptedPeer>();
  Attach(desk);
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  for (int write = 0; write < 3; ++write) {
    desk->StallWrite(write, kLimitMicros - 1);
    const uint8_t byte = static_cast<uint8_t>(write);
    LinkSend(&byte, 1);
    ASSERT_TRUE(LinkOpen()) << "write " << write;
  }
  EXPECT_EQ(desk->ReceivedBytes(), (Bytes{0, 1, 2}));
  DisconnectCommand();
}

// The program's own thread sends to a desk that has stopped taking data: the
// command gets its failed write and goes on to its end.
TEST_F(LinkTest, ProgramOutlivesADeskThatStopsTakingData) {
  auto desk = std::make_shared<kxdev::EchoPeer>(500);
  Attach(desk);
  desk->StallWrite(1, UINT64_MAX);
  const int guards = kxp::ClockGuardsSpent();
  static uint32_t got_before, got_after;
  static bool open_after;
  pc.Start([] {
    if (!ConnectCommand(ReceiveThread)) return 2;
    uint8_t bytes[3] = {1, 2, 3};
    LinkSend(bytes, 3);
    got_before = LinkReceive(bytes, 3, 10000);
    LinkSend(bytes, 3);
    open_after = LinkOpen();
    got_after = LinkReceive(bytes, 3, 10000);
    DisconnectCommand();
    return 0;
  });
  ASSERT_TRUE(pc.RunUntil([&] { return pc.Ended(); }, 60, 20));
  EXPECT_EQ(pc.ExitCode(), 0);
  EXPECT_EQ(got_before, 3u);
  EXPECT_FALSE(open_after);
  EXPECT_EQ(got_after, 0u);
  EXPECT_EQ(kxp::ClockGuardsSpent(), guards);
}

}  // namespace
