// Every wait for a key takes the messages sent to the window (Windows calls
// a window that takes none for 5 s "not responding") and sleeps between its
// looks: a message sent while the operator takes his time is answered at
// once, and simulated time only passes in sleeps.
#include <ostream>
#include <string>

#include "tests/kxlink/live_fixture.h"

namespace {

using kxtest::LiveTest;

enum class Wait { kRemoteIdChoice, kEnterReleaseAtTheLiveTest, kEnterReleaseAtTheCommonEnding };

struct WaitCase {
  const char* name;
  Wait wait;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

class WaitAnswersTest : public LiveTest, public ::testing::WithParamInterface<WaitCase> {
 protected:
  void ReachWait(Wait w) {
    switch (w) {
      case Wait::kRemoteIdChoice:
        AddScripted(5, kxdev::kReceiverType, kxdev::TestScript{});
        Begin(kxtest::kTestReceiver);
        ASSERT_TRUE(pc.RunUntil([&] {
          return Showed(
                     "Switch on Remote & press [1]-[9] or [A]-[C] (RemoteID number 1-12) on PC") &&
                 pc.NowWaiting() == kxp::Waiting::kKeys;
        }));
        break;
      case Wait::kEnterReleaseAtTheLiveTest:
        // The ENTER that answered the connect prompt stays down.
        AddScripted(4, kxdev::kRemoteType, kxdev::TestScript{});
        Begin(kxtest::kTestRemote, /*hold_enter=*/true);
        ASSERT_TRUE(pc.RunUntil([&] {
          return Showed("Push [ENTER] on PC-Keyboard to exit") &&
                 pc.NowWaiting() == kxp::Waiting::kKeys;
        }));
        break;
      case Wait::kEnterReleaseAtTheCommonEnding:
        // The ENTER that ended the test stays down at the common ending.
        AddScripted(4, kxdev::kRemoteType, kxdev::TestScript{});
        Begin(kxtest::kTestRemote);
        WaitForExitPrompt();
        pc.KeyDown(VK_RETURN);
        ASSERT_TRUE(pc.RunUntil(
            [&] { return Showed("Disconnecting...") && pc.NowWaiting() == kxp::Waiting::kKeys; }));
        break;
    }
  }
};

TEST_P(WaitAnswersTest, SentMessagesAreAnsweredWhileItWaits) {
  ReachWait(GetParam().wait);
  if (HasFatalFailure()) return;
  const std::string screen_before = kxtest::BufferText();
  const uint64_t start = pc.Now();
  // One message at once, one after the operator has taken longer than the
  // limit of "not responding".
  constexpr uint64_t kLater = kxp::Pc::kNotRespondingMicros + 1'000'000;
  uint64_t answered_first = 0, answered_later = 0;
  pc.SendAt(start, WM_NULL, [&](LRESULT) { answered_first = pc.Now(); });
  pc.SendAt(start + kLater, WM_NULL, [&](LRESULT) { answered_later = pc.Now(); });
  ASSERT_TRUE(pc.RunUntil([&] { return answered_later != 0; }, 60))
      << "the wait took no sent message";
  EXPECT_LT(answered_first - start, 100'000u);
  EXPECT_LT(answered_later - (start + kLater), 100'000u);
  EXPECT_LE(pc.LongestWithoutLookMicros(), kxp::Pc::kNotRespondingMicros);
  // The wait still waits, and has taken nothing else.
  EXPECT_EQ(kxtest::BufferText(), screen_before);
  EXPECT_FALSE(pc.Ended());
}

INSTANTIATE_TEST_SUITE_P(Table, WaitAnswersTest,
                         ::testing::Values(WaitCase{"RemoteIdChoice", Wait::kRemoteIdChoice},
                                           WaitCase{"EnterReleaseAtTheLiveTest",
                                                    Wait::kEnterReleaseAtTheLiveTest},
                                           WaitCase{"EnterReleaseAtTheCommonEnding",
                                                    Wait::kEnterReleaseAtTheCommonEnding}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
