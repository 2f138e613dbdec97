// The ENTER that closes one of the program's own boxes, or picks an item of
// its system menu, belongs to that box or menu: Windows closes them on the
// key's down, so the key is still down when the prompt behind looks again.
// At every kind of prompt such an ENTER answers nothing; only a fresh press
// after its release does. The same boxes closed with the mouse are the
// control.
#include <ostream>
#include <string>
#include <tuple>

#include "shell/system_menu.h"
#include "tests/kxlink/live_fixture.h"

namespace {

using kxtest::LiveTest;

enum class Prompt { kUpdateQuestion, kServiceUpdateQuestion, kBootJumper, kLiveTestExit };

enum class Closer {
  kAboutClosedWithEnter,
  kAboutPickedWithKeyboardClosedWithEnter,
  kCopyPickedWithKeyboard,
  kAboutClosedWithMouse,  // the control: no key at all
};

const char* PromptName(Prompt p) {
  switch (p) {
    case Prompt::kUpdateQuestion:
      return "UpdateQuestion";
    case Prompt::kServiceUpdateQuestion:
      return "ServiceUpdateQuestion";
    case Prompt::kBootJumper:
      return "BootJumper";
    case Prompt::kLiveTestExit:
      return "LiveTestExit";
  }
  return "?";
}

const char* CloserName(Closer c) {
  switch (c) {
    case Closer::kAboutClosedWithEnter:
      return "AboutClosedWithEnter";
    case Closer::kAboutPickedWithKeyboardClosedWithEnter:
      return "AboutPickedWithKeyboardClosedWithEnter";
    case Closer::kCopyPickedWithKeyboard:
      return "CopyPickedWithKeyboard";
    case Closer::kAboutClosedWithMouse:
      return "AboutClosedWithMouse";
  }
  return "?";
}

// Failures name the prompt and the closer, not their bytes.
void PrintTo(Prompt p, std::ostream* os) {
  *os << PromptName(p);
}
void PrintTo(Closer c, std::ostream* os) {
  *os << CloserName(c);
}

constexpr char kBootJumper[] = "Switch off, put BOOT-Jumper, switch on, [ENTER] continue...";

class ModalKeysTest : public LiveTest,
                      public ::testing::WithParamInterface<std::tuple<Prompt, Closer>> {
 protected:
  void SetUp() override {
    // The BOOT-jumper prompt comes when no desk answers.
    attach_desk_ = std::get<0>(GetParam()) != Prompt::kBootJumper;
    LiveTest::SetUp();
  }

  // Runs to the prompt and until it waits for its keys.
  void ReachPrompt(Prompt p) {
    std::string text;
    switch (p) {
      case Prompt::kUpdateQuestion:
        peripheral_ = AddPeripheral(3, kxdev::kRemoteType);
        PickCommand(kxtest::kUpdateRemote);
        text = "Remote update? [ENTER] yes, [->] no";
        break;
      case Prompt::kServiceUpdateQuestion:
        PickCommand(kxtest::kUpdateRemote);
        text = "Remote TECHNICAL SERVICE update? [ENTER] yes, [->] no";
        break;
      case Prompt::kBootJumper:
        StartProgram();
        RunUpdate();
        text = kBootJumper;
        break;
      case Prompt::kLiveTestExit:
        AddScripted(4, kxdev::kRemoteType, kxdev::TestScript{});
        Begin(kxtest::kTestRemote);
        text = "Push [ENTER] on PC-Keyboard to exit";
        break;
    }
    ASSERT_TRUE(pc.RunUntil([&] { return Showed(text) && pc.NowWaiting() == kxp::Waiting::kKeys; }))
        << text;
    Settle(p);
  }

  // Lets the program go on until it waits stably (a live test polls on, for
  // half a second).
  void Settle(Prompt p) {
    if (p == Prompt::kLiveTestExit)
      RunFor(500'000);
    else
      pc.RunUntilWaiting();
  }

  void Close(Prompt p, Closer c) {
    const bool keyboard_pick = c == Closer::kAboutPickedWithKeyboardClosedWithEnter ||
                               c == Closer::kCopyPickedWithKeyboard;
    const UINT item = c == Closer::kCopyPickedWithKeyboard ? kSysCopyScreenText : kSysAbout;
    ASSERT_TRUE(keyboard_pick ? pc.PickSystemMenuWithKeyboard(item) : pc.PickSystemMenu(item));
    if (item == kSysAbout) {
      ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }));
      ASSERT_TRUE(c == Closer::kAboutClosedWithMouse ? pc.AnswerMessageBox(IDOK)
                                                     : pc.AnswerMessageBoxWithEnter());
    }
    ASSERT_TRUE(pc.RunUntil([&] { return !pc.OpenMessageBox().has_value(); }));
    Settle(p);
  }

  // What the prompt's answer would have started.
  size_t Started(Prompt p) const {
    switch (p) {
      case Prompt::kUpdateQuestion:
        return peripheral_->Requests().size();
      case Prompt::kServiceUpdateQuestion:
        return BusTransmissions().size();
      case Prompt::kBootJumper:
        return Showed("-----Boot Update-----") ? 1 : 0;
      case Prompt::kLiveTestExit:
        return Showed("Disconnecting...") ? 1 : 0;
    }
    return 0;
  }

  std::shared_ptr<kxdev::PeripheralFirmware> peripheral_;
};

TEST_P(ModalKeysTest, TheKeyThatClosedTheBoxAnswersNothing) {
  const auto [prompt, closer] = GetParam();
  ReachPrompt(prompt);
  if (HasFatalFailure()) return;
  const size_t before = Started(prompt);
  Close(prompt, closer);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Started(prompt), before) << "the box's ENTER answered the prompt";
  EXPECT_FALSE(pc.IsKeyDown(VK_RETURN));
  EXPECT_FALSE(pc.Ended());
  // The prompt still waits: a fresh ENTER answers it (the update questions
  // get the right arrow, which starts nothing).
  if (prompt == Prompt::kUpdateQuestion || prompt == Prompt::kServiceUpdateQuestion) {
    ASSERT_TRUE(pc.PressKey(VK_RIGHT));
    RunToEnd();
    EXPECT_EQ(Started(prompt), before);
    EXPECT_TRUE(Showed("Disconnecting..."));
  } else {
    ASSERT_TRUE(pc.PressKey(VK_RETURN));
    ASSERT_TRUE(pc.RunUntil([&] { return Started(prompt) > before; }));
    EXPECT_GT(Started(prompt), before) << "a fresh ENTER after the box must answer";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModalKeysTest,
    ::testing::Combine(::testing::Values(Prompt::kUpdateQuestion, Prompt::kServiceUpdateQuestion,
                                         Prompt::kBootJumper, Prompt::kLiveTestExit),
                       ::testing::Values(Closer::kAboutClosedWithEnter,
                                         Closer::kAboutPickedWithKeyboardClosedWithEnter,
                                         Closer::kCopyPickedWithKeyboard,
                                         Closer::kAboutClosedWithMouse)),
    [](const auto& info) {
      return std::string(PromptName(std::get<0>(info.param))) + "_" +
             CloserName(std::get<1>(info.param));
    });

}  // namespace
