// The stand-in's hung-window rule, on both sides of its limit: Windows calls
// a window "not responding" when its thread takes no sent message for 5 s.
// A look at the queue (PeekMessage, any filter) answers. A sent message ends
// a message wait at once (and every later one while it is unanswered), but
// only a look answers it: the time in message waits does not count, the
// time in sleeps and work before the next look does.
#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "tests/support/program.h"

namespace {

constexpr uint64_t kMs = 1000;

struct Step {
  enum Kind { kSleep, kMessageWait, kLook } kind;
  DWORD millis;
};

struct RuleCase {
  const char* name;
  std::vector<Step> steps;
  uint64_t longest;  // microseconds
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.name;
}

class NotRespondingRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(NotRespondingRuleTest, MeasuresTheLongestStretchWithoutALook) {
  const RuleCase& c = GetParam();
  kxp::Pc pc;
  pc.Start([steps = c.steps] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "RuleTest";
    RegisterClassA(&wc);
    CreateWindowExA(0, "RuleTest", "rule", WS_SYSMENU, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                    nullptr);
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);  // the first look
    for (const Step& step : steps) {
      if (step.kind == Step::kSleep) Sleep(step.millis);
      if (step.kind == Step::kMessageWait)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, step.millis, QS_ALLINPUT);
      if (step.kind == Step::kLook) PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
    }
    return 0;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc, 60));
  EXPECT_EQ(pc.LongestWithoutLookMicros(), c.longest);
  EXPECT_EQ(pc.LongestWithoutLookMicros() <= kxp::Pc::kNotRespondingMicros,
            c.longest <= kxp::Pc::kNotRespondingMicros);
  pc.ForgetLongestWithoutLook();  // the cases beyond the limit are on purpose
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Table, NotRespondingRuleTest,
    ::testing::Values(
        RuleCase{"SleepJustInsideTheLimit", {{S::kSleep, 5000}, {S::kLook, 0}}, 5000 * kMs},
        RuleCase{"SleepJustBeyondTheLimit", {{S::kSleep, 5001}, {S::kLook, 0}}, 5001 * kMs},
        RuleCase{"MessageWaitThenLookAnswers", {{S::kMessageWait, 6000}, {S::kLook, 0}}, 0},
        RuleCase{"TwoWaitsWithoutALookBetween",
                 {{S::kMessageWait, 3000}, {S::kMessageWait, 3000}, {S::kLook, 0}},
                 0},
        RuleCase{"WaitThenSleepThenLook",
                 {{S::kMessageWait, 3000}, {S::kSleep, 2500}, {S::kLook, 0}},
                 2500 * kMs},
        RuleCase{"SleepBeyondTheLimitThenWaitThenLook",
                 {{S::kSleep, 5001}, {S::kMessageWait, 1000}, {S::kLook, 0}},
                 5001 * kMs},
        RuleCase{"LooksEveryFourSeconds",
                 {{S::kSleep, 4000}, {S::kLook, 0}, {S::kSleep, 4000}, {S::kLook, 0}},
                 4000 * kMs}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
