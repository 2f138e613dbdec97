// Nothing ends the program while the desk is being programmed: a close
// waits for the update's end, a shut-down is refused with its reason, the PC
// stays awake; outside programming all of it goes through as before. And
// the update's progress on the taskbar button.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/console_update/update_fixture.h"

namespace {

namespace fs = std::filesystem;
using kxdev::DeskFirmware;
using kxdev::Fault;
using kxdev::Plan;
using kxp::TaskbarCall;
using kxtest::ExpectedFlash;
using kxtest::kDeskVendor;

const std::vector<int> kDefaultLanguages = {1, 0, 2, 3};
constexpr uint32_t kKilobyte = 1024;
constexpr char kHeldTitle[] = " - closes after programming";
constexpr char kPushEnter[] = "Push [ENTER] on PC-Keyboard to continue";
constexpr char kRecordFolder[] = "C:\\ProgramData\\Kxsfupdt";
// The desk's dialogue: the wake-up begin, the acknowledged handshake, then
// the erases.
constexpr int kFirstErase = 2;
constexpr int kFirstProgram = kFirstErase + 23;

std::vector<fs::path> Records(kxp::Pc& pc) {
  std::vector<fs::path> found;
  const fs::path folder = pc.HostPathOf(kRecordFolder);
  if (!fs::is_directory(folder)) return found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
  return found;
}

class ProgrammingHoldTest : public kxtest::UpdateConsoleTest {
 protected:
  std::shared_ptr<DeskFirmware> AttachDesk(kxdev::DeskTiming timing = kxdev::DeskTiming()) {
    auto desk = std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), timing);
    desk->Flash()->Load(kxtest::OldFirmware());
    Attach(desk, kDeskVendor, 0x0003);
    return desk;
  }
  bool TitleSaysHeld() { return pc.WindowTitle().find(kHeldTitle) != std::string::npos; }
  // Everything that holds the PC and the program while programming runs.
  void ExpectHeld() {
    EXPECT_TRUE(pc.CloseBoxGrayed());
    EXPECT_EQ(pc.ShutdownBlockReason(), "Programming firmware");
    EXPECT_EQ(pc.ExecutionState(), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  }
  void ExpectNotHeld() {
    EXPECT_FALSE(pc.CloseBoxGrayed());
    EXPECT_EQ(pc.ShutdownBlockReason(), "");
    EXPECT_EQ(pc.ExecutionState() & ES_SYSTEM_REQUIRED, 0u);
  }
  // Windows asks whether the session may end (once in a test); the
  // program's answer.
  LRESULT AskEndSession() {
    EXPECT_FALSE(pc.EndSessionAnswer().has_value());
    pc.QueryEndSession();
    EXPECT_TRUE(pc.RunUntil([&] { return pc.EndSessionAnswer().has_value(); }));
    return pc.EndSessionAnswer().value_or(-1);
  }
};

TEST_F(ProgrammingHoldTest, IdleProgramHoldsNothing) {
  StartProgram();
  ExpectNotHeld();
  EXPECT_EQ(pc.ExecutionState(), 0u);
  EXPECT_EQ(AskEndSession(), TRUE);
  pc.SendCloseFromOutside();
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 0);
  EXPECT_TRUE(Records(pc).empty());
}

// A close from outside and a shut-down in the middle of the erases: the
// update runs to its end and the desk's flash is whole; then the close
// takes effect as a close during a command does, with its record.
TEST_F(ProgrammingHoldTest, CloseAndShutDownDuringProgrammingWaitForTheEnd) {
  auto desk = AttachDesk();
  StartProgram();
  const std::string title = pc.WindowTitle();
  RunUpdate();
  // Before the first erase: nothing is held yet.
  ASSERT_TRUE(RunUntilText("Begin..."));
  ExpectNotHeld();
  ASSERT_TRUE(RunUntilText("Erasing Block 2..."));
  ExpectHeld();
  EXPECT_EQ(AskEndSession(), FALSE);

  pc.SendCloseFromOutside();
  ASSERT_TRUE(pc.RunUntil([&] { return TitleSaysHeld(); }));
  EXPECT_EQ(pc.WindowTitle(), title + kHeldTitle);
  EXPECT_TRUE(pc.WindowExists());
  ExpectHeld();
  // Alt+F4 and the close box meanwhile change nothing.
  pc.ClickCloseBox();
  pc.PressSystemKey(VK_F4);
  ASSERT_TRUE(RunUntilText("Programing address"));
  EXPECT_TRUE(pc.WindowExists());
  EXPECT_FALSE(pc.Ended());

  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
  EXPECT_TRUE(desk->Finished());
  EXPECT_EQ(kxtest::FirstDifference(desk->Flash()->Contents(), ExpectedFlash(kDefaultLanguages)),
            -1);
  // The sleep hold was taken at the first erase and given back at the end.
  const std::vector<DWORD> states = pc.ExecutionStateCalls();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0], ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(states[1], ES_CONTINUOUS);
  const std::vector<fs::path> records = Records(pc);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].filename().string().find("_update-console.log"), std::string::npos);
}

// A close that waits and an update that fails meanwhile: the failure ends
// the programming, and the close takes effect then.
TEST_F(ProgrammingHoldTest, HeldCloseTakesEffectWhenTheUpdateFails) {
  auto desk = AttachDesk();
  desk->AddPlan(Plan{kFirstProgram + 2, Fault::kSilent, 0, {}});
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("Erasing Block 5..."));
  pc.SendCloseFromOutside();
  ASSERT_TRUE(pc.RunUntil([&] { return TitleSaysHeld(); }));
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
  EXPECT_TRUE(Showed("...ERROR..."));
  EXPECT_EQ(pc.ExecutionStateCalls().back(), ES_CONTINUOUS);
  EXPECT_EQ(Records(pc).size(), 1u);
}

// After the update, at the closing ENTER, nothing is held: a close ends the
// program at once, as the specification of a close during a command says.
TEST_F(ProgrammingHoldTest, AfterTheUpdateNothingIsHeld) {
  AttachDesk(kxtest::FastDesk());
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText(kPushEnter));
  ExpectNotHeld();
  EXPECT_EQ(AskEndSession(), TRUE);
  pc.ClickCloseBox();
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
  EXPECT_FALSE(TitleSaysHeld());
  // The update itself went well: no record.
  EXPECT_TRUE(Records(pc).empty());
}

// A close before the first erase is not held: the window goes at once, and
// the command ends at its next look at the queue, with a record of how far
// it came.
TEST_F(ProgrammingHoldTest, CloseBeforeTheFirstEraseIsNotHeld) {
  AttachDesk();
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("Begin..."));
  pc.SendCloseFromOutside();
  ASSERT_TRUE(pc.RunUntil([&] { return !pc.WindowExists() || pc.Ended(); }));
  EXPECT_FALSE(Showed("Deleting Flash..."));
  EXPECT_FALSE(TitleSaysHeld());
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
  // With its window gone the program has nothing to hold.
  EXPECT_TRUE(pc.ExecutionStateCalls().empty());
  EXPECT_EQ(Records(pc).size(), 1u);
}

// ---- the taskbar button

TEST_F(ProgrammingHoldTest, TaskbarShowsTheKilobytesProgrammedThenClears) {
  AttachDesk(kxtest::FastDesk());
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText(kPushEnter));
  const uint64_t total =
      kxtest::NonBlankPieces(ExpectedFlash(kDefaultLanguages), kKilobyte).size() * kKilobyte;
  kxtest::ExpectTaskbarProgress(pc.TaskbarCalls(), total, total, {TBPF_NORMAL});
  const size_t before_enter = pc.TaskbarCalls().size();
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntilWaiting());
  const std::vector<TaskbarCall> calls = pc.TaskbarCalls();
  ASSERT_EQ(calls.size(), before_enter + 1);
  EXPECT_TRUE(calls.back().is_state);
  EXPECT_EQ(calls.back().state, TBPF_NOPROGRESS);
  for (const TaskbarCall& call : calls) EXPECT_EQ(call.hwnd, FindWindowA("Kxsfupdt", nullptr));
}

TEST_F(ProgrammingHoldTest, TaskbarTurnsToErrorOnAFailure) {
  auto desk = AttachDesk(kxtest::FastDesk());
  desk->AddPlan(Plan{kFirstProgram + 5, Fault::kSilent, 0, {}});
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText(kPushEnter));
  const uint64_t total =
      kxtest::NonBlankPieces(ExpectedFlash(kDefaultLanguages), kKilobyte).size() * kKilobyte;
  // Five kilobytes were acknowledged before the silent one.
  kxtest::ExpectTaskbarProgress(pc.TaskbarCalls(), total, 5 * kKilobyte, {TBPF_NORMAL, TBPF_ERROR});
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntilWaiting());
  EXPECT_EQ(pc.TaskbarCalls().back().state, TBPF_NOPROGRESS);
}

}  // namespace
