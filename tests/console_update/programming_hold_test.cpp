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

// What the PC showed of the program at one moment.
struct Moment {
  bool seen = false;
  LRESULT answer = -1;
  std::string title;
  bool window = false;
  bool close_grayed = false;
  std::string reason;
  DWORD execution_state = 0;
  bool erasing = false;  // "Deleting Flash..." shown, "Programming Flash..." not yet
};

// A close from outside and a shut-down in the middle of the erases: the
// update runs to its end and the desk's flash is whole; then the close
// takes effect as a close during a command does, with its record.
TEST_F(ProgrammingHoldTest, CloseAndShutDownDuringProgrammingWaitForTheEnd) {
  auto desk = AttachDesk();
  StartProgram();
  const std::string title = pc.WindowTitle();
  OpenUpdate();
  // Erases from about 1 s to 20 s after the languages are confirmed.
  const uint64_t start = pc.Now();
  Moment connecting, query, close, after_close;
  auto look = [this](Moment* m) {
    return [this, m](LRESULT answer) {
      m->seen = true;
      m->answer = answer;
      m->title = pc.WindowTitle();
      m->window = pc.WindowExists();
      m->close_grayed = pc.CloseBoxGrayed();
      m->reason = pc.ShutdownBlockReason();
      m->execution_state = pc.ExecutionState();
      m->erasing = Showed("Deleting Flash...") && !Showed("Programming Flash...");
    };
  };
  pc.SendAt(start, WM_NULL, look(&connecting));
  pc.SendAt(start + 5'000'000, WM_QUERYENDSESSION, look(&query));
  pc.SendAt(start + 6'000'000, WM_CLOSE, look(&close));
  pc.SendAt(start + 7'000'000, WM_NULL, look(&after_close));
  ConfirmLanguages();
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));

  // Before the first erase nothing was held.
  ASSERT_TRUE(connecting.seen);
  EXPECT_FALSE(connecting.erasing);
  EXPECT_FALSE(connecting.close_grayed);
  EXPECT_EQ(connecting.reason, "");
  EXPECT_EQ(connecting.execution_state, 0u);
  // During the erases: the shut-down refused with its reason, the PC awake,
  // the close box greyed; the close held, the title saying so.
  ASSERT_TRUE(query.seen);
  EXPECT_TRUE(query.erasing);
  EXPECT_EQ(query.answer, FALSE);
  EXPECT_TRUE(query.close_grayed);
  EXPECT_EQ(query.reason, "Programming firmware");
  EXPECT_EQ(query.execution_state, ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  ASSERT_TRUE(close.seen);
  EXPECT_TRUE(close.erasing);
  EXPECT_TRUE(close.window);
  EXPECT_EQ(close.title, title + kHeldTitle);
  ASSERT_TRUE(after_close.seen);
  EXPECT_TRUE(after_close.window);
  EXPECT_EQ(after_close.title, title + kHeldTitle);
  EXPECT_TRUE(after_close.close_grayed);

  // The close took effect once the update had ended: exit code 1, the flash
  // whole, the hold given back, the command's record kept.
  EXPECT_EQ(pc.ExitCode(), 1);
  EXPECT_TRUE(desk->Finished());
  EXPECT_EQ(kxtest::FirstDifference(desk->Flash()->Contents(), ExpectedFlash(kDefaultLanguages)),
            -1);
  EXPECT_TRUE(Showed("Programming Flash..."));
  EXPECT_EQ(pc.ExecutionStateCalls(),
            (std::vector<DWORD>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS}));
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
  OpenUpdate();
  std::string title_then;
  pc.SendAt(pc.Now() + 5'000'000, WM_CLOSE, [&](LRESULT) { title_then = pc.WindowTitle(); });
  ConfirmLanguages();
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_NE(title_then.find(kHeldTitle), std::string::npos) << title_then;
  EXPECT_EQ(pc.ExitCode(), 1);
  EXPECT_TRUE(Showed("...ERROR..."));
  EXPECT_FALSE(desk->Finished());
  EXPECT_EQ(pc.ExecutionStateCalls().back(), ES_CONTINUOUS);
  EXPECT_EQ(Records(pc).size(), 1u);
}

// A close posted in the middle of the erases (another program's WM_CLOSE,
// the taskbar's Close window as SC_CLOSE) is held at once, as a sent one is:
// the title says so during programming, not only once the transfer looks at
// its queue again; the close takes effect after the update.
struct PostedClose {
  const char* name;
  UINT message;
  WPARAM wp;
};

void PrintTo(const PostedClose& c, std::ostream* os) {
  *os << c.name;
}

class PostedCloseTest : public ProgrammingHoldTest,
                        public ::testing::WithParamInterface<PostedClose> {};

TEST_P(PostedCloseTest, IsHeldAtOnceAndTakesEffectAfterTheUpdate) {
  auto desk = AttachDesk();
  StartProgram();
  const std::string title = pc.WindowTitle();
  OpenUpdate();
  const uint64_t start = pc.Now();
  Moment posted, after;
  pc.SendAt(start + 5'000'000, WM_NULL, [&](LRESULT) {
    posted.erasing = Showed("Deleting Flash...") && !Showed("Programming Flash...");
    posted.seen = PostMessageA(FindWindowA("Kxsfupdt", nullptr), GetParam().message, GetParam().wp,
                               0) != FALSE;
  });
  pc.SendAt(start + 6'000'000, WM_NULL, [&](LRESULT) {
    after.seen = true;
    after.title = pc.WindowTitle();
    after.window = pc.WindowExists();
    after.erasing = Showed("Deleting Flash...") && !Showed("Programming Flash...");
  });
  ConfirmLanguages();
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));

  ASSERT_TRUE(posted.seen);
  EXPECT_TRUE(posted.erasing);
  ASSERT_TRUE(after.seen);
  EXPECT_TRUE(after.erasing);
  EXPECT_TRUE(after.window);
  EXPECT_EQ(after.title, title + kHeldTitle);
  EXPECT_EQ(pc.ExitCode(), 1);
  EXPECT_TRUE(desk->Finished());
  EXPECT_EQ(kxtest::FirstDifference(desk->Flash()->Contents(), ExpectedFlash(kDefaultLanguages)),
            -1);
  EXPECT_EQ(Records(pc).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, PostedCloseTest,
                         ::testing::Values(PostedClose{"WmClose", WM_CLOSE, 0},
                                           PostedClose{"SysCommandClose", WM_SYSCOMMAND, SC_CLOSE}),
                         [](const ::testing::TestParamInfo<PostedClose>& info) {
                           return std::string(info.param.name);
                         });

// After the update, at the closing ENTER, nothing is held: a close ends the
// program at once, as a close during a command always has.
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
// the command ends at its next look at the queue (its closing ENTER), with
// a record of the command.
TEST_F(ProgrammingHoldTest, CloseBeforeTheFirstEraseIsNotHeld) {
  AttachDesk();
  StartProgram();
  OpenUpdate();
  bool window_after = true;
  bool erasing = true;
  pc.SendAt(pc.Now(), WM_CLOSE, [&](LRESULT) {
    window_after = pc.WindowExists();
    erasing = Showed("Deleting Flash...");
  });
  ConfirmLanguages();
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_FALSE(window_after);
  EXPECT_FALSE(erasing);
  EXPECT_EQ(pc.ExitCode(), 1);
  // With its window gone the program had nothing to hold.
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

// An update's bar, cleared by its closing ENTER, is gone for good: a later
// command that fails before it shows a bar of its own (the desk never
// acknowledges the update's begin) leaves the taskbar button alone, with no
// error state and no second clear.
TEST_F(ProgrammingHoldTest, ACommandThatFailsWithoutABarAfterAClearedBarLeavesTheButtonAlone) {
  auto updated =
      std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxtest::FastDesk());
  updated->Flash()->Load(kxtest::OldFirmware());
  const std::string first = Attach(updated, kDeskVendor, 0x0003);
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  ASSERT_TRUE(RunUntilText(kPushEnter));
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntilWaiting());
  const std::vector<TaskbarCall> after_clear = pc.TaskbarCalls();
  ASSERT_FALSE(after_clear.empty());
  ASSERT_TRUE(after_clear.back().is_state);
  ASSERT_EQ(after_clear.back().state, TBPF_NOPROGRESS);

  kxp::DetachUsbDevice(first);
  auto silent = AttachDesk(kxtest::FastDesk());
  // The wake-up begin and every try of the handshake go unanswered.
  for (int step = 0; step < 8; ++step) silent->AddPlan(Plan{step, Fault::kSilent, 0, {}});
  RunUpdate();
  ASSERT_TRUE(RunUntilText("...ERROR..."));
  ASSERT_TRUE(RunUntilText(kPushEnter));
  EXPECT_TRUE(updated->Finished());
  EXPECT_EQ(pc.TaskbarCalls().size(), after_clear.size());
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntilWaiting());
  EXPECT_EQ(pc.TaskbarCalls().size(), after_clear.size());
}

}  // namespace
