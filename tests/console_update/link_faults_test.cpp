// Update Console against desks and PCs that are less kind than the usual
// simulated ones: a desk that wakes slowly and does one request at a time, a
// PC whose Sleep lasts 15.6 ms and whose traffic log will not open, and a
// fatal error while the receive thread is blocked in its read.
#include "platform/usb_control.h"
#include "tests/console_update/update_fixture.h"

namespace {

using kxdev::BusyPolicy;
using kxdev::DeskFirmware;
using kxdev::DeskRequest;
using kxdev::Fault;
using kxdev::Plan;
using kxtest::ExpectedFlash;
using kxtest::kDeskVendor;

const std::vector<int> kDefaultLanguages = {1, 0, 2, 3};

kxp::PcOptions WindowsSleeps() {
  kxp::PcOptions options;
  options.sleep_granularity_micros = 15600;
  return options;
}

class SlowPcTest : public kxtest::UpdateConsoleTest {
 protected:
  SlowPcTest() : UpdateConsoleTest(WindowsSleeps()) {}
};

struct LogFailure {
  const char* name;
  DWORD error;
};

void PrintTo(const LogFailure& c, std::ostream* os) {
  *os << c.name;
}

class UnwritableLogTest : public SlowPcTest, public ::testing::WithParamInterface<LogFailure> {};

// With Windows' 15.6 ms sleeps and a log that never opens, every frame is
// still answered within its time limit.
TEST_P(UnwritableLogTest, UpdateSucceedsOnTime) {
  auto desk =
      std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxtest::FastDesk());
  desk->Flash()->Load(kxtest::OldFirmware());
  Attach(desk, kDeskVendor, 0x0003);
  StartProgram();
  pc.Fail({"fopen", "log.txt", 0, -1, GetParam().error});
  RunUpdate();
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  EXPECT_EQ(kxtest::FirstDifference(desk->Flash()->Contents(), ExpectedFlash(kDefaultLanguages)),
            -1);
  EXPECT_EQ(Log(), "");
}

INSTANTIATE_TEST_SUITE_P(Failures, UnwritableLogTest,
                         ::testing::Values(LogFailure{"PathNotFound", ERROR_PATH_NOT_FOUND},
                                           LogFailure{"AccessDenied", ERROR_ACCESS_DENIED},
                                           LogFailure{"SharingViolation", ERROR_SHARING_VIOLATION}),
                         [](const ::testing::TestParamInfo<LogFailure>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SlowPcTest, SleepLastsAWholeTick) {
  StartProgram();
  const uint64_t before = pc.Now();
  // The program's wait before its search sleeps; the stand-in rounds every
  // sleep up to the next 15.6 ms.
  Sleep(1);
  EXPECT_EQ(pc.Now() - before, 15600u);
  Sleep(16);
  EXPECT_EQ(pc.Now() - before, 15600u + 31200u);
  Sleep(0);
  EXPECT_EQ(pc.Now() - before, 15600u + 31200u);
}

struct SlowWake {
  const char* name;
  BusyPolicy policy;
  uint64_t late;  // how much later than usual the wake-up begin is answered
};

void PrintTo(const SlowWake& c, std::ostream* os) {
  *os << c.name;
}

class SlowWakeTest : public kxtest::UpdateConsoleTest,
                     public ::testing::WithParamInterface<SlowWake> {};

// The desk answers the wake-up begin only after the handshake's first begin
// went out. The program must stay in step with the desk: no request while
// the desk is busy, the success line only after the desk acknowledged the
// end, and the flash right.
TEST_P(SlowWakeTest, UpdateStaysInStep) {
  const SlowWake& wake = GetParam();
  auto desk =
      std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxtest::FastDesk());
  desk->Flash()->Load(kxtest::OldFirmware());
  desk->SetBusyPolicy(wake.policy);
  desk->AddPlan(Plan{0, Fault::kLate, wake.late, {}});
  Attach(desk, kDeskVendor, 0x0003);
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  EXPECT_EQ(kxtest::FirstDifference(desk->Flash()->Contents(), ExpectedFlash(kDefaultLanguages)),
            -1);
  EXPECT_TRUE(desk->Flash()->UnerasedWrites().empty());
  for (const DeskRequest& r : desk->Requests()) {
    // Only begins may meet a busy desk: the handshake's tries do not wait.
    if (r.kind != DeskRequest::kBegin) {
      EXPECT_FALSE(r.busy) << r.kind << " " << r.value;
    }
  }
  ASSERT_TRUE(desk->Finished());
  const uint64_t end_request = desk->Requests().back().time;
  EXPECT_GT(FirstShown("ZANTIKO Updated"), end_request);
}

INSTANTIATE_TEST_SUITE_P(Desks, SlowWakeTest,
                         ::testing::Values(SlowWake{"Queues250ms", BusyPolicy::kQueue, 250000},
                                           SlowWake{"Loses250ms", BusyPolicy::kLose, 250000},
                                           SlowWake{"Queues290ms", BusyPolicy::kQueue, 290000},
                                           SlowWake{"Loses210ms", BusyPolicy::kLose, 210000}),
                         [](const ::testing::TestParamInfo<SlowWake>& info) {
                           return std::string(info.param.name);
                         });

// A desk that answers at once costs the handshake one more begin wait, then
// the first erase follows.
TEST_F(SlowPcTest, PromptDeskCostsOneBeginWait) {
  auto desk =
      std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxtest::FastDesk());
  Attach(desk, kDeskVendor, 0x0003);
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  const std::vector<DeskRequest> requests = desk->Requests();
  ASSERT_GE(requests.size(), 3u);
  ASSERT_EQ(requests[1].kind, DeskRequest::kBegin);
  ASSERT_EQ(requests[2].kind, DeskRequest::kErase);
  const uint64_t gap = requests[2].time - requests[1].time;
  EXPECT_GE(gap, 100000u);
  EXPECT_LT(gap, 110000u);
}

}  // namespace
