// The microsecond clock, delays, key waits and the message pump.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock_control.h"
#include "shell/main_clock.h"
#include "shell/window_state.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "tests/support/program.h"
#include "usblink/link_clock.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

TEST(MicrosTest, CountsMicrosecondsOfTheCounter) {
  kxp::PcOptions options;
  options.counter_origin = 123456789;  // ticks of 0.1 us
  kxp::Pc pc(options);
  ResetClockState();
  uint32_t m = Micros();
  EXPECT_EQ(m, static_cast<uint32_t>(pc.Now() + 12345678));
}

TEST(MicrosTest, TimeoutAcrossTheWrapEndsAfterTheRightTime) {
  kxp::PcOptions options;
  options.counter_origin = (uint64_t{1} << 32) * 10 - 10'000;  // 1 ms before the wrap
  kxp::Pc pc(options);
  ResetClockState();
  uint64_t before = pc.Now();
  uint32_t start = Micros();
  DelayMicros(5000);
  uint64_t elapsed = pc.Now() - before;
  EXPECT_GE(elapsed, 5000u);
  EXPECT_LT(elapsed, 5000u + 400u);  // whole counter steps of 100 us
  EXPECT_LT(Micros(), start);        // the clock value wrapped meanwhile
}

struct DelayCase {
  uint32_t micros;
  std::vector<DWORD> sleeps;
};

std::string Name(const DelayCase& c) {
  return "Delay" + std::to_string(c.micros) + "us";
}

void PrintTo(const DelayCase& c, std::ostream* os) {
  *os << Name(c) << ", " << c.sleeps.size() << " sleeps";
}

class DelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayTest, SleepsWholeMillisecondsThenSpins) {
  kxp::Pc pc;
  ResetClockState();
  Micros();  // the first reading takes the frequency
  uint64_t before = pc.Now();
  DelayMicros(GetParam().micros);
  uint64_t elapsed = pc.Now() - before;
  EXPECT_EQ(kxp::SleepLog(), GetParam().sleeps);
  EXPECT_GE(elapsed, GetParam().micros);
  EXPECT_LT(elapsed, GetParam().micros + 300u);
}

INSTANTIATE_TEST_SUITE_P(Table, DelayTest,
                         ::testing::Values(DelayCase{0, {}}, DelayCase{999, {}},
                                           DelayCase{1000, {1}}, DelayCase{1500, {1}},
                                           DelayCase{25000, {25}}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) {
                           return Name(info.param);
                         });

TEST(MicrosTest, NoPerformanceCounterIsFatal) {
  kxp::PcOptions options;
  options.has_performance_counter = false;
  kxp::Pc pc(options);
  pc.Start([] {
    ResetClockState();
    g_main_window = nullptr;
    g_message_language = 1;
    Micros();
    return 0;
  });
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }));
  EXPECT_EQ(pc.OpenMessageBox()->text, "No high-resolution counter");
  EXPECT_EQ(pc.OpenMessageBox()->caption, "Error");
  pc.AnswerMessageBox(IDOK);
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
}

// A message box takes only the answers of its own buttons; ENTER gives its
// default button.
struct BoxCase {
  const char* name;
  UINT type;
  std::vector<int> refused;
  int answer;  // 0: ENTER
  int returned;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.name;
}

class MessageBoxAnswerTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxAnswerTest, OnlyItsButtonsAnswer) {
  const BoxCase& c = GetParam();
  kxp::Pc pc;
  pc.Start([&] { return MessageBoxA(NULL, "Send it again?", "MAC Address", c.type); });
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }));
  for (int refused : c.refused) EXPECT_FALSE(pc.AnswerMessageBox(refused)) << refused;
  EXPECT_TRUE(pc.OpenMessageBox().has_value());
  ASSERT_TRUE(c.answer == 0 ? pc.AnswerMessageBoxWithEnter() : pc.AnswerMessageBox(c.answer));
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), c.returned);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageBoxAnswerTest,
    ::testing::Values(
        BoxCase{"OkBoxOk", MB_OK, {IDCANCEL, IDYES, IDNO}, IDOK, IDOK},
        BoxCase{"OkBoxEnter", MB_OK | MB_ICONERROR, {}, 0, IDOK},
        BoxCase{"OkCancelCancel", MB_OKCANCEL, {IDYES, IDNO}, IDCANCEL, IDCANCEL},
        BoxCase{"OkCancelEnter", MB_OKCANCEL, {}, 0, IDOK},
        BoxCase{"YesNoYes", MB_YESNO, {IDOK, IDCANCEL}, IDYES, IDYES},
        BoxCase{"YesNoEnter", MB_YESNO, {}, 0, IDYES},
        BoxCase{
            "YesNoSecondDefaultEnter", MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, {IDOK}, 0, IDNO},
        BoxCase{"YesNoCancelThirdDefault", MB_YESNOCANCEL | MB_DEFBUTTON3, {IDOK}, 0, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaitKeyTest, NeedsAFreshPress) {
  kxp::Pc pc;
  pc.KeyDown(VK_RETURN);  // still held from an earlier prompt
  pc.Start([] { return WaitKey(kKeyEnter, -1); });
  pc.RunUntilWaiting();
  EXPECT_FALSE(pc.Ended());
  pc.KeyUp(VK_RETURN);
  pc.RunUntilWaiting();
  EXPECT_FALSE(pc.Ended());
  pc.KeyDown(VK_RETURN);
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), kKeyEnter);
}

struct TwoKeyCase {
  std::vector<int> pressed;
  int result;
};

// "RightAndEnter": the keys pressed in the same instant.
std::string Name(const TwoKeyCase& c) {
  std::string name;
  for (int vk : c.pressed) {
    if (!name.empty()) name += "And";
    name += vk == VK_RETURN ? "Enter" : vk == VK_RIGHT ? "Right" : "Key" + std::to_string(vk);
  }
  return name;
}

void PrintTo(const TwoKeyCase& c, std::ostream* os) {
  *os << Name(c);
}

class WaitTwoKeysTest : public ::testing::TestWithParam<TwoKeyCase> {};

TEST_P(WaitTwoKeysTest, ReturnsTheKeyPressed) {
  kxp::Pc pc;
  pc.Start([] { return WaitKey(kKeyEnter, kKeyRight); });
  pc.RunUntilWaiting();
  ASSERT_FALSE(pc.Ended());
  for (int vk : GetParam().pressed) pc.KeyDown(vk);  // in the same instant
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Table, WaitTwoKeysTest,
                         ::testing::Values(TwoKeyCase{{VK_RETURN}, kKeyEnter},
                                           TwoKeyCase{{VK_RIGHT}, kKeyRight},
                                           TwoKeyCase{{VK_RIGHT, VK_RETURN}, kKeyEnter}),
                         [](const ::testing::TestParamInfo<TwoKeyCase>& info) {
                           return Name(info.param);
                         });

TEST(WaitKeyTest, SecondKeyHeldBlocksUntilReleased) {
  kxp::Pc pc;
  pc.KeyDown(VK_RIGHT);
  pc.Start([] { return WaitKey(kKeyEnter, kKeyRight); });
  pc.RunUntilWaiting();
  pc.KeyDown(VK_RETURN);  // both down: still the release phase
  pc.RunUntilWaiting();
  EXPECT_FALSE(pc.Ended());
  pc.KeyUp(VK_RIGHT);
  pc.KeyUp(VK_RETURN);
  pc.RunUntilWaiting();
  EXPECT_FALSE(pc.Ended());
  pc.KeyDown(VK_RIGHT);
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), kKeyRight);
}

// A key wait sleeps between its looks at the keys: while the operator does
// nothing, simulated time moves on by the pauses (a wait that looked without
// pause would see none pass), and a press still ends it.
TEST(WaitKeyTest, SleepsBetweenLooks) {
  kxp::Pc pc;
  pc.Start([] { return WaitKey(kKeyEnter, -1); });
  const uint64_t start = pc.Now();
  pc.RunUntilWaiting();
  ASSERT_FALSE(pc.Ended());
  EXPECT_GE(pc.Now() - start, 1'000'000u);
  pc.KeyDown(VK_RETURN);
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), kKeyEnter);
}

// The pause between two looks: a second (the safety look; a key or focus
// change brings a message that ends it), or whole Sleep ticks on a PC whose
// timed waits end on the timer's tick, or nothing when a message waits.
struct PauseCase {
  const char* name;
  uint64_t tick;
  bool message_waiting;
  uint64_t pause;
};

void PrintTo(const PauseCase& c, std::ostream* os) {
  *os << c.name;
}

class AwaitInputTest : public ::testing::TestWithParam<PauseCase> {};

TEST_P(AwaitInputTest, PausesUntilAMessageOrTheLookTime) {
  kxp::PcOptions options;
  options.sleep_granularity_micros = GetParam().tick;
  kxp::Pc pc(options);
  static uint64_t paused;
  paused = UINT64_MAX;
  pc.Start([&pc] {
    if (GetParam().message_waiting) PostMessageA(nullptr, WM_USER, 1, 0);
    const uint64_t before = pc.Now();
    AwaitInput();
    paused = pc.Now() - before;
    MSG m;
    // The pause takes no message from the queue.
    const bool queued = PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE) != FALSE;
    return queued == GetParam().message_waiting ? 0 : 1;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 0);
  EXPECT_EQ(paused, GetParam().pause);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AwaitInputTest,
    ::testing::Values(PauseCase{"NothingWaits", 0, false, 1'000'000},
                      PauseCase{"NothingWaitsTicked", 15'625, false, 1'000'000},
                      PauseCase{"NothingWaitsOddTick", 15'600, false, 1'014'000},
                      PauseCase{"MessageWaits", 0, true, 0},
                      PauseCase{"MessageWaitsTicked", 15'625, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A key that goes down or up after the last look, while the program's window
// is in front, brings its message, which ends the pause at once; one pressed
// while another program's window is in front brings none, and the pause
// lasts its second.
struct KeyWakeCase {
  const char* name;
  bool foreign_foreground;
  uint64_t pause;
};

void PrintTo(const KeyWakeCase& c, std::ostream* os) {
  *os << c.name;
}

class AwaitInputKeyTest : public ::testing::TestWithParam<KeyWakeCase> {};

TEST_P(AwaitInputKeyTest, KeyChangeEndsThePauseInTheProgramsWindow) {
  kxp::Pc pc;
  static uint64_t paused;
  paused = UINT64_MAX;
  pc.Start([&pc] {
    if (KeyDown(kKeyEnter)) return 1;  // the look: the operator's turn
    const uint64_t before = pc.Now();
    AwaitInput();
    paused = pc.Now() - before;
    return 0;
  });
  if (GetParam().foreign_foreground) pc.SetForeignForeground(true);
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kKeys; }));
  pc.KeyDown(VK_RETURN);
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 0);
  EXPECT_EQ(paused, GetParam().pause);
}

INSTANTIATE_TEST_SUITE_P(Table, AwaitInputKeyTest,
                         ::testing::Values(KeyWakeCase{"OwnWindowInFront", false, 0},
                                           KeyWakeCase{"AnotherProgramInFront", true, 1'000'000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PumpMessagesTest, QuitMessageEndsTheProcessWithOne) {
  kxp::Pc pc;
  pc.Start([] {
    PostQuitMessage(0);
    for (;;) PumpMessages();
    return 0;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
}

TEST(PumpMessagesTest, HandlesAtMostOneMessage) {
  kxp::Pc pc;
  pc.Start([] {
    PostMessageA(nullptr, WM_USER, 1, 0);
    PostMessageA(nullptr, WM_USER, 2, 0);
    PumpMessages();
    MSG m;
    // The second message is still queued.
    return PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) ? static_cast<int>(m.wParam) : -1;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 2);
}

}  // namespace

namespace {

int g_paints = 0;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    ++g_paints;
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST(MicrosTest, ServesOnePendingPaintPerHundredMilliseconds) {
  kxp::Pc pc;
  static std::vector<uint64_t> paint_times;
  paint_times.clear();
  g_paints = 0;
  pc.Start([&pc] {
    ResetClockState();
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "Counting";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "Counting", "", WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    ShowWindow(w, SW_SHOW);  // the window now needs painting
    // Polling the clock for 350 ms serves the pending paint once; the mark
    // then follows the clock in steps of 100 ms.
    uint32_t start = Micros();
    int seen = 0;
    while (static_cast<uint32_t>(Micros() - start) < 350000) {
      if (g_paints != seen) {
        seen = g_paints;
        paint_times.push_back(pc.Now());
        InvalidateRect(w, nullptr, TRUE);  // needs painting again
      }
    }
    return g_paints;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  // The first reading after the mark is behind serves at once (the mark
  // starts at 0 and the clock at 100 us: nothing is due yet), then one paint
  // per 100 ms of clock.
  ASSERT_EQ(pc.ExitCode(), 3);
  EXPECT_EQ(paint_times.size(), 3u);
  for (size_t i = 1; i < paint_times.size(); ++i)
    EXPECT_EQ(paint_times[i] - paint_times[i - 1], 100000u);
}

// The counter clock (the receive thread's and the traffic log's) serves no
// window, however long it is read; the link's waits on the main thread read
// Micros and serve it as every other wait does.
enum class PolledClock { kCounter, kLinkReceive };

class ClockPaintTest : public ::testing::TestWithParam<PolledClock> {};

TEST_P(ClockPaintTest, OnlyTheMainThreadsClockPaints) {
  kxp::Pc pc;
  static PolledClock polled;
  polled = GetParam();
  g_paints = 0;
  pc.Start([&pc] {
    ResetUsbState();
    ResetClockState();
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "Counting";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "Counting", "", WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    ShowWindow(w, SW_SHOW);  // the window now needs painting
    const uint64_t start = pc.Now();
    if (polled == PolledClock::kCounter) {
      const uint32_t first = CounterMicros();
      while (static_cast<uint32_t>(CounterMicros() - first) < 350000) {
      }
    } else {
      uint8_t byte = 0;
      if (LinkReceive(&byte, 1, 350000) != 0) return -1;  // nothing can come
    }
    // Either way the clock moved on by the 350 ms.
    if (pc.Now() - start < 350000) return -2;
    return g_paints;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), polled == PolledClock::kCounter ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ClockPaintTest,
                         ::testing::Values(PolledClock::kCounter, PolledClock::kLinkReceive),
                         [](const auto& info) {
                           return std::string(info.param == PolledClock::kCounter ? "Counter"
                                                                                  : "LinkReceive");
                         });

// The mark advances at its time even when no paint is pending: a paint that
// becomes pending afterwards waits for the next step. It is not served a
// reading before that step, and it is served by the first reading at it.
TEST(MicrosTest, MarkAdvancesWithoutPendingPaint) {
  kxp::Pc pc;
  static uint32_t served_at;
  static uint32_t last_before;
  served_at = 0;
  last_before = 0;
  g_paints = 0;
  pc.Start([] {
    ResetClockState();
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "Counting";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "Counting", "", WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    // Painted at once, outside the clock: nothing is pending while the mark
    // passes 100 and 200 ms.
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    if (g_paints != 1) return -3;
    g_paints = 0;
    while (Micros() < 250000) {
    }
    if (g_paints != 0) return -1;
    InvalidateRect(w, nullptr, TRUE);
    for (;;) {
      const uint32_t now = Micros();
      if (g_paints != 0) {
        served_at = now;
        break;
      }
      last_before = now;
      if (now > 1000000) return -2;
    }
    return g_paints;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  ASSERT_EQ(pc.ExitCode(), 1);
  // Had the mark stayed at 0, the first reading after the invalidation
  // (about 250 ms) would have served it.
  EXPECT_GE(served_at, 300000u);
  EXPECT_LT(served_at, 300000u + 1000u);
  EXPECT_LT(last_before, 300000u);
}

}  // namespace
