// Stopping the receive thread wherever it stands.
#include <atomic>
#include <chrono>
#include <thread>

#include "shell/prompts.h"
#include "tests/usblink/link_fixture.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/link_send.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"
#include "usblink/usb_device.h"

namespace {

using kxdev::Bytes;

TEST_F(LinkTest, StopsWhileBlockedInItsRead) {
  auto desk = std::make_shared<kxdev::ScriptedPeer>();
  const std::string path = Attach(desk);
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  Wait(1000);  // the thread waits in its read
  desk->SendAt(pc.Now() + 5000, {1, 2, 3});
  StopLinkThread();
  // The pipes are still open and bytes arrive; nobody takes them any more.
  EXPECT_TRUE(LinkOpen());
  EXPECT_TRUE(kxp::UsbPipesOpen(path));
  ClosePipes();
  Wait(10000);
  EXPECT_EQ(RingUsed(), 0u);
  EXPECT_EQ(Log(), "");
}

TEST_F(LinkTest, StopsWhileWaitingForThePipes) {
  StartLinkThread(ReceiveThread);
  Wait(1000);
  StopLinkThread();
  // A desk opened afterwards is not read by the stopped thread.
  auto desk = std::make_shared<kxdev::EchoPeer>();
  Attach(desk);
  UsbOpen(0x1D2B, 3);
  ASSERT_TRUE(LinkOpen());
  const uint8_t byte = 9;
  LinkSend(&byte, 1);
  ClosePipes();
  EXPECT_EQ(RingUsed(), 0u);
}

// Waiting for a thread that ends on its own costs no simulated time, however
// long the machine takes to run it to its end; one blocked in its read costs
// the wait's milliseconds exactly. So the program's times do not depend on
// how busy the machine is.
DWORD WINAPI EndsAfterThirtyRealMilliseconds(LPVOID) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  return 0;
}

DWORD WINAPI ReadsUntilCancelled(LPVOID) {
  uint8_t byte;
  DWORD got = 0;
  ReadFile(g_read_pipe.load(), &byte, 1, &got, NULL);
  return 0;
}

TEST_F(LinkTest, WaitingForAThreadThatEndsOnItsOwnCostsNoSimulatedTime) {
  DWORD id = 0;
  HANDLE thread = CreateThread(NULL, 0, EndsAfterThirtyRealMilliseconds, NULL, 0, &id);
  ASSERT_NE(thread, nullptr);
  const uint64_t before = pc.Now();
  EXPECT_EQ(WaitForSingleObject(thread, 5), WAIT_OBJECT_0);
  EXPECT_EQ(pc.Now(), before);
  CloseHandle(thread);
}

TEST_F(LinkTest, WaitingForAThreadBlockedInItsReadCostsTheWaitExactly) {
  auto desk = std::make_shared<kxdev::ScriptedPeer>();
  Attach(desk);
  UsbOpen(0x1D2B, 3);
  ASSERT_TRUE(LinkOpen());
  DWORD id = 0;
  HANDLE thread = CreateThread(NULL, 0, ReadsUntilCancelled, NULL, 0, &id);
  ASSERT_NE(thread, nullptr);
  Wait(1000);  // the thread waits in its read
  const uint64_t before = pc.Now();
  const auto real_before = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(thread, 5), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(pc.Now() - before, 5000u);
  EXPECT_LT(std::chrono::steady_clock::now() - real_before, std::chrono::seconds(1));
  CancelSynchronousIo(thread);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  ClosePipes();
}

TEST_F(LinkTest, StopsWhileWritingALogEntry) {
  auto desk = std::make_shared<kxdev::ScriptedPeer>();
  const std::string path = Attach(desk);
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  // The log cannot be opened: the thread that receives bytes keeps trying.
  pc.Fail({"fopen", "log.txt", 0, -1, ERROR_ACCESS_DENIED});
  desk->SendAt(pc.Now() + 1000, {0x80, 0x7F, 0x04, 0xFD});
  // Another thread moves the clock to the bytes' time; it waits there until
  // the receive thread has dealt with them.
  std::thread clock([&] { pc.AdvanceTime(2000); });
  while (desk->NextToHost() != UINT64_MAX) std::this_thread::yield();
  // The bytes are in the thread's hands, in the middle of their log entry.
  const auto before = std::chrono::steady_clock::now();
  StopLinkThread();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  const uint32_t used = RingUsed();
  ClosePipes();
  clock.join();
  // Nothing is stored after the stop, and the log is free for the next entry.
  desk->SendAt(pc.Now() + 100, {1});
  Wait(1000);
  EXPECT_EQ(RingUsed(), used);
  pc.ClearFailures();
  LogText("next\n");
  EXPECT_EQ(Log(), "next\n");
  EXPECT_FALSE(kxp::UsbPipesOpen(path));
}

TEST_F(LinkTest, EveryConnectionStartsWithAnEmptyRing) {
  auto desk = std::make_shared<kxdev::ScriptedPeer>();
  Attach(desk);
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  desk->SendAt(pc.Now() + 100, {1, 2, 3});
  Wait(1000);
  EXPECT_EQ(RingUsed(), 3u);
  DisconnectCommand();
  ASSERT_TRUE(ConnectCommand(ReceiveThread));
  EXPECT_EQ(RingUsed(), 0u);
  EXPECT_EQ(desk->Connections(), 2);
  DisconnectCommand();
}

}  // namespace
