// Keys count only from the program's own windows: GetAsyncKeyState reports
// every key on the desktop, the gate in front of it does not.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/window_state.h"
#include "app/program_state.h"
#include "shell/prompts.h"
#include "tests/support/program.h"

namespace {

// The program's main window, made the way WinMain makes one.
void MakeMainWindow() {
  ResetProgramState();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "GateTest";
  RegisterClassA(&wc);
  g_main_window = CreateWindowExA(0, "GateTest", "gate", WS_SYSMENU, 0, 0, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr);
}

struct GateCase {
  std::string name;
  int second;          // WaitKey's second key, -1 for none
  int answer;          // the key pressed in our window at last
  bool held_at_front;  // the answer key is still down when our window comes back
};

void PrintTo(const GateCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyGateTest : public ::testing::TestWithParam<GateCase> {};

// Keys pressed while another program's window is in front answer nothing;
// a key still held when ours comes back counts only after its release.
TEST_P(KeyGateTest, OnlyKeysOfOurWindowAnswer) {
  const GateCase& c = GetParam();
  kxp::Pc pc;
  pc.Start([second = c.second] {
    MakeMainWindow();
    return WaitKey(kKeyEnter, second);
  });
  ASSERT_TRUE(pc.RunUntilWaiting());
  pc.SetForeignForeground(true);
  ASSERT_TRUE(pc.RunUntilWaiting());
  // Typed into the other window: pressed and released, then held.
  for (int vk : {c.answer, kKeyEnter, kKeyRight}) {
    if (c.second == -1 && vk == kKeyRight) continue;
    pc.KeyDown(vk);
    ASSERT_TRUE(pc.RunUntilWaiting());
    EXPECT_FALSE(pc.Ended()) << "key " << vk << " of another window answered";
    pc.KeyUp(vk);
    ASSERT_TRUE(pc.RunUntilWaiting());
  }
  pc.KeyDown(c.answer);
  ASSERT_TRUE(pc.RunUntilWaiting());
  EXPECT_FALSE(pc.Ended());
  if (!c.held_at_front) {
    pc.KeyUp(c.answer);
    ASSERT_TRUE(pc.RunUntilWaiting());
  }
  pc.SetForeignForeground(false);
  ASSERT_TRUE(pc.RunUntilWaiting());
  if (c.held_at_front) {
    EXPECT_FALSE(pc.Ended()) << "a key held over from the other window answered";
    pc.KeyUp(c.answer);
    ASSERT_TRUE(pc.RunUntilWaiting());
    EXPECT_FALSE(pc.Ended());
  }
  pc.KeyDown(c.answer);
  ASSERT_TRUE(kxtest::RunUntilEnded(pc, 10));
  EXPECT_EQ(pc.ExitCode(), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyGateTest,
    ::testing::Values(GateCase{"EnterAlone", -1, kKeyEnter, false},
                      GateCase{"EnterAloneHeldAcrossTheChange", -1, kKeyEnter, true},
                      GateCase{"EnterOfTwo", kKeyRight, kKeyEnter, false},
                      GateCase{"RightOfTwoHeldAcrossTheChange", kKeyRight, kKeyRight, true},
                      GateCase{"EnterOfTwoHeldAcrossTheChange", kKeyRight, kKeyEnter, true}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

// The dialog in front is ours when its owner chain leads to the main window.
struct DialogCase {
  std::string name;
  bool owned_by_main;
  bool foreign_in_front;
  bool counts;
};

void PrintTo(const DialogCase& c, std::ostream* os) {
  *os << c.name;
}

bool g_key_seen_in_dialog = false;

INT_PTR CALLBACK LookAtEnter(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  g_key_seen_in_dialog = KeyDown(kKeyEnter);
  EndDialog(dialog, 0);
  return TRUE;
}

class DialogGateTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogGateTest, DialogInFrontCountsWhenOurs) {
  const DialogCase& c = GetParam();
  kxp::Pc pc;
  pc.SetForeignForeground(c.foreign_in_front);
  pc.KeyDown(kKeyEnter);
  g_key_seen_in_dialog = !c.counts;
  pc.Start([owned = c.owned_by_main] {
    MakeMainWindow();
    DialogBoxParamA(nullptr, "IdiomaDialog", owned ? g_main_window : nullptr, LookAtEnter, 0);
    return 0;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc, 10));
  EXPECT_EQ(g_key_seen_in_dialog, c.counts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialogGateTest,
    ::testing::Values(DialogCase{"OwnedByTheMainWindow", true, false, true},
                      DialogCase{"OwnedButAnotherWindowInFront", true, true, false},
                      DialogCase{"OwnedByNone", false, false, false}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return info.param.name; });

}  // namespace
