// The link where Windows is harsher than a kind host: a pipe closed under a
// blocked read stays blocked (and the close may hang), a driver may ignore
// cancellation, Sleep(1) lasts a whole 15.6 ms tick, and a traffic log that
// will not open must not slow the protocol.
#include <chrono>
#include <thread>

#include "platform/clock_control.h"
#include "platform/pc.h"
#include "platform/program.h"
#include "tests/usblink/link_fixture.h"
#include "shell/command_session.h"
#include "shell/main_clock.h"
#include "usblink/link_reader.h"
#include "usblink/link_send.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"
#include "usblink/usb_device.h"

namespace {

using kxdev::Bytes;

// Waits (in real time, briefly) until the receive thread sits in its read of
// the device.
void WaitForBlockedRead(const std::string& path) {
  for (int i = 0; i < 20000 && !kxp::UsbReadBlocked(path); ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  ASSERT_TRUE(kxp::UsbReadBlocked(path));
}

TEST_F(LinkTest, FailedWriteStopsTheReaderBeforeClosingAndKeepsItForTheNextOpen) {
  auto first = std::make_shared<kxdev::ScriptedPeer>();
  const std::string first_path = Attach(first);
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  WaitForBlockedRead(first_path);
  pc.Fail({"WriteFile", "", 0, 1, ERROR_GEN_FAILURE});
  const uint8_t frame[4] = {0x80, 0x7F, 0x00, 0x01};
  LinkSend(frame, sizeof frame);
  EXPECT_FALSE(LinkOpen());
  EXPECT_EQ(g_read_pipe.load(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(kxp::UsbPipesOpen(first_path));
  EXPECT_EQ(kxp::ClosesDuringBlockedRead(), 0);

  // The receive thread waits for the next open as before: an echo desk's
  // answer comes back through it.
  auto echo = std::make_shared<kxdev::EchoPeer>();
  Attach(echo, 0x1D2B, 0x0001);
  UsbOpen(0x1D2B, 0x0001);
  ASSERT_TRUE(LinkOpen());
  const uint8_t bytes[3] = {1, 2, 3};
  LinkSend(bytes, sizeof bytes);
  uint8_t back[3] = {};
  EXPECT_EQ(LinkReceive(back, 3, 100000), 3u);
  EXPECT_EQ(HexList(back, 3), "01 02 03 ");
  DisconnectCommand();
  EXPECT_EQ(kxp::ClosesDuringBlockedRead(), 0);
}

// Open failures after a pipe opened: the reader never gets a pipe that is
// closed again under it.
TEST_F(LinkTest, HalfOpenedPipesNeverReachTheReader) {
  auto desk = std::make_shared<kxdev::ScriptedPeer>();
  const std::string path = Attach(desk);
  StartLinkThread(ReceiveThread);
  Wait(1000);
  for (const char* pipe : {"PIPE00", "PIPE01"}) {
    SCOPED_TRACE(pipe);
    pc.Fail({"CreateFileA", pipe, 0, 1, ERROR_ACCESS_DENIED});
    UsbOpen(0x1D2B, 3);
    Wait(1000);
    EXPECT_FALSE(LinkOpen());
    EXPECT_EQ(g_read_pipe.load(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(kxp::UsbPipesOpen(path));
  }
  EXPECT_EQ(kxp::ClosesDuringBlockedRead(), 0);
  StopLinkThread();
}

// A driver whose read ignores cancellation: the stop is bounded, the pipes
// are closed, and the program can connect again. The given-up thread closes
// the pipe it was reading once that read returns, and never touches the
// ring afterwards.
TEST_F(LinkTest, StopIsBoundedWhenTheReadIgnoresCancellation) {
  auto stuck = std::make_shared<kxdev::ScriptedPeer>();
  kxp::UsbAttachment attachment;
  attachment.ignores_cancel = true;
  const std::string stuck_path = kxp::AttachUsbDevice(attachment, stuck);
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  WaitForBlockedRead(stuck_path);

  const uint32_t before = Micros();
  DisconnectCommand();
  const uint32_t took = Micros() - before;
  EXPECT_GE(took, 900000u);   // it did try for a while
  EXPECT_LE(took, 1100000u);  // and gave up at its bound
  EXPECT_FALSE(LinkOpen());
  EXPECT_EQ(g_read_pipe.load(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(kxp::ClosesDuringBlockedRead(), 0);
  // Only the given-up read still holds the device's read end.
  EXPECT_TRUE(kxp::UsbPipesOpen(stuck_path));

  // A new connection to another desk works with a new thread.
  auto echo = std::make_shared<kxdev::EchoPeer>();
  Attach(echo, 0x1D2B, 0x0001);
  StartLinkThread(ReceiveThread);
  UsbOpen(0x1D2B, 0x0001);
  ASSERT_TRUE(LinkOpen());
  const uint8_t bytes[2] = {0x42, 0x43};
  LinkSend(bytes, sizeof bytes);
  uint8_t back[2] = {};
  EXPECT_EQ(LinkReceive(back, 2, 100000), 2u);

  // The stuck read finally gets bytes: the old thread closes its pipe and
  // leaves the ring alone.
  stuck->SendAt(pc.Now() + 1000, {0xEE, 0xEE, 0xEE});
  Wait(5000);
  EXPECT_EQ(RingUsed(), 0u);
  for (int i = 0; i < 200 && kxp::UsbPipesOpen(stuck_path); ++i) Wait(1000);
  EXPECT_FALSE(kxp::UsbPipesOpen(stuck_path));
  DisconnectCommand();
  EXPECT_EQ(Log().find("ee ee ee"), std::string::npos);
}

// Two threads given up one after the other: each closes its own pipe when
// its read returns; the second give-up does not make the first one forget.
TEST_F(LinkTest, EveryGivenUpThreadClosesItsOwnPipe) {
  std::vector<std::string> paths;
  std::vector<HANDLE> reads;
  for (uint16_t product : {0x0003, 0x0001}) {
    kxp::UsbAttachment attachment;
    attachment.product = product;
    attachment.ignores_cancel = true;
    paths.push_back(kxp::AttachUsbDevice(attachment, std::make_shared<kxdev::ScriptedPeer>()));
    StartLinkThread(ReceiveThread);
    UsbOpen(0x1D2B, product);
    ASSERT_TRUE(LinkOpen());
    WaitForBlockedRead(paths.back());
    reads.push_back(g_read_pipe.load());
    StopLinkThread();  // given up after 1 s
    ClosePipes();
    EXPECT_TRUE(kxp::UsbPipesOpen(paths.back()));
  }
  // The stuck reads end as their desks go away; both threads leave.
  for (const std::string& path : paths) kxp::DetachUsbDevice(path);
  for (int i = 0; i < 2000 && kxp::RunningProgramThreads() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(kxp::RunningProgramThreads(), 0);
  for (HANDLE read : reads) {
    uint8_t byte = 0;
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(read, &byte, 1, &got, NULL));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "a pipe left open";
  }
  EXPECT_EQ(kxp::ClosesDuringBlockedRead(), 0);
}

TEST_F(LinkTest, StandInCountsACloseUnderAnotherThreadsBlockedRead) {
  // The check the other tests rely on: closing the pipes while the thread
  // reads is what a real PC would not forgive.
  auto desk = std::make_shared<kxdev::ScriptedPeer>();
  const std::string path = Attach(desk);
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  WaitForBlockedRead(path);
  ClosePipes();
  EXPECT_EQ(kxp::ClosesDuringBlockedRead(), 1);
  // The read did not end with the close: the device still sees its end open.
  EXPECT_TRUE(kxp::UsbPipesOpen(path));
  StopLinkThread();
  EXPECT_FALSE(kxp::UsbPipesOpen(path));
}

struct LogFailure {
  const char* name;
  DWORD error;
  size_t sleeps;  // Sleep calls of the main thread for its first entry
};

void PrintTo(const LogFailure& c, std::ostream* os) {
  *os << c.name;
}

class UnopenableLogTest : public LinkTest, public ::testing::WithParamInterface<LogFailure> {};

// An entry that cannot be written costs no more than a few ticks once, and
// nothing after that; the bytes reach the ring on time.
TEST_P(UnopenableLogTest, DropsEntriesQuickly) {
  const LogFailure& failure = GetParam();
  auto echo = std::make_shared<kxdev::EchoPeer>();
  const std::string path = Attach(echo);
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  WaitForBlockedRead(path);
  pc.Fail({"fopen", "log.txt", 0, -1, failure.error});
  const size_t sleeps_before = kxp::SleepLog().size();
  const uint32_t start = Micros();
  for (int frame = 0; frame < 20; ++frame) {
    const uint8_t bytes[4] = {0x80, 0x7F, 0x04, 0xFD};
    LinkSend(bytes, sizeof bytes);
    uint8_t back[4] = {};
    ASSERT_EQ(LinkReceive(back, 4, 50000), 4u) << "frame " << frame;
  }
  EXPECT_EQ(kxp::SleepLog().size() - sleeps_before, failure.sleeps);
  // 20 round trips and at most the first entry's retries.
  EXPECT_LT(static_cast<uint32_t>(Micros() - start), 20 * 2000u + failure.sleeps * 15600u);
  pc.ClearFailures();
  DisconnectCommand();
  // The log works again as soon as it opens.
  LogText("after\n");
  EXPECT_NE(Log().find("after\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UnopenableLogTest,
    ::testing::Values(LogFailure{"PathNotFound", ERROR_PATH_NOT_FOUND, 0},
                      LogFailure{"AccessDenied", ERROR_ACCESS_DENIED, 0},
                      LogFailure{"SharingViolation", ERROR_SHARING_VIOLATION, 2}),
    [](const ::testing::TestParamInfo<LogFailure>& info) { return std::string(info.param.name); });

// A sharing conflict that ends soon costs a tick and loses nothing.
TEST_F(LinkTest, BriefSharingConflictIsRetried) {
  pc.Fail({"fopen", "log.txt", 0, 1, ERROR_SHARING_VIOLATION});
  LogText("kept\n");
  EXPECT_EQ(Log(), "kept\n");
}

}  // namespace
