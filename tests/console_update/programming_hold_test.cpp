// Nothing ends the program while the desk is being programmed: a close
// waits for the update's end, a shut-down is refused with its reason, the PC
// stays awake; outside programming all of it goes through as before. And
// the update's progress on the taskbar button.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb_control.h"
#include "resources/version.h"
#include "shell/failure_record.h"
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
  // The service history beside them is no record.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != "history.csv") found.push_back(entry.path());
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
// the taskbar's Close window as SC_CLOSE, Alt+F4) is held at once, as a sent one is:
// the title says so during programming, not only once the transfer looks at
// its queue again; the close takes effect after the update.
struct PostedClose {
  const char* name;
  UINT message;
  WPARAM wp;
  LPARAM lp = 0;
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
                               GetParam().lp) != FALSE;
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

INSTANTIATE_TEST_SUITE_P(
    Table, PostedCloseTest,
    ::testing::Values(PostedClose{"WmClose", WM_CLOSE, 0},
                      PostedClose{"SysCommandClose", WM_SYSCOMMAND, SC_CLOSE},
                      // Alt+F4: F4's key-down with Alt (bit 29).
                      PostedClose{"AltF4", WM_SYSKEYDOWN, VK_F4, LPARAM{1} << 29}),
    [](const ::testing::TestParamInfo<PostedClose>& info) { return std::string(info.param.name); });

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

// A forced end of the session (WM_QUERYENDSESSION, then WM_ENDSESSION TRUE
// and the process ended right after): before the window procedure returns,
// the traffic log says why, the command is marked failed, and its record is
// on the disk. Exactly one record, also after the next start.
struct EndSessionCase {
  const char* name;
  bool desk;         // no desk: the BOOT-jumper prompt waits
  uint64_t at;       // after the languages are confirmed
  const char* step;  // what the screen showed last then
};

void PrintTo(const EndSessionCase& c, std::ostream* os) {
  *os << c.name;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EndSessionTest : public ProgrammingHoldTest,
                       public ::testing::WithParamInterface<EndSessionCase> {};

TEST_P(EndSessionTest, LeavesExactlyOneFailedRecord) {
  const EndSessionCase& c = GetParam();
  std::shared_ptr<DeskFirmware> desk;
  if (c.desk) desk = AttachDesk();
  StartProgram();
  OpenUpdate();
  const uint64_t start = pc.Now();
  bool seen = false;
  bool in_step = false;
  size_t records_when_sent = 99;
  // From `at` on, every 100 ms: the session ends at the first look that
  // finds the step on the screen.
  for (uint64_t t = c.at; t < c.at + 10'000'000; t += 100'000) {
    pc.SendAt(start + t, WM_NULL, [&](LRESULT) {
      if (seen || !Showed(c.step)) return;
      seen = true;
      in_step =
          !(c.desk && std::string(c.step) == "Deleting Flash..." && Showed("Programming Flash..."));
      records_when_sent = Records(pc).size();
      pc.EndSession(pc.Now());
    });
  }
  ConfirmLanguages();
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  ASSERT_TRUE(seen);
  EXPECT_TRUE(in_step) << c.step;
  EXPECT_EQ(records_when_sent, 0u);
  EXPECT_EQ(pc.EndSessionAnswer(), std::optional<LRESULT>(c.desk ? FALSE : TRUE));
  const std::vector<fs::path> records = Records(pc);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].filename().string().find("_update-console.log"), std::string::npos);
  const std::string text = ReadAll(records[0]);
  const size_t ended = text.find("Windows ended the session\n");
  ASSERT_NE(ended, std::string::npos) << text.substr(text.size() > 400 ? text.size() - 400 : 0);
  EXPECT_EQ(text.find("-----Failed-----\n", ended),
            ended + std::strlen("Windows ended the session\n"));
  // The record was on the disk before the process ended.
  bool flushed = false;
  for (const std::string& entry : pc.Journal())
    flushed = flushed || entry.find("_update-console.log") != std::string::npos;
  EXPECT_TRUE(flushed);
  if (desk) {
    EXPECT_FALSE(desk->Finished());
  }
  // Nothing was left for the next start to keep a second time.
  pc.Stop();
  StartProgram();
  pc.RunUntilWaiting();
  EXPECT_EQ(Records(pc).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndSessionTest,
    ::testing::Values(EndSessionCase{"DuringTheErases", true, 5'000'000, "Deleting Flash..."},
                      EndSessionCase{"DuringProgramming", true, 15'000'000, "Programming Flash..."},
                      EndSessionCase{
                          "AtTheBootJumperPrompt", false, 30'000'000,
                          "Switch off, put BOOT-Jumper, switch on, [ENTER] continue..."}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that never closed (the PC switched off, the process ended) leaves its
// traffic log: the next start keeps it as the command's record, with a step
// line saying that the program did not close, before the log is used again.
TEST_F(ProgrammingHoldTest, LogLeftByAKilledRunIsKeptAtTheNextStart) {
  // What a run killed in the middle of the erases leaves in its folder.
  const std::string left =
      "-----User Update-----\nTime:0012d687 Mesa<- Nbytes:8 80 7f 01 00 00 00 00 00 \n";
  const std::string log_path = pc.HostPathOf("C:\\Work\\TEMP\\log.txt");
  fs::create_directories(fs::path(log_path).parent_path());
  std::ofstream(log_path, std::ios::binary) << left;
  StartProgram();
  pc.RunUntilWaiting();
  const std::vector<fs::path> records = Records(pc);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].filename().string().find("_update-console.log"), std::string::npos);
  const std::string text = ReadAll(records[0]);
  // The first line names the program; the left log follows whole, then the
  // step lines.
  EXPECT_EQ(text, "Kxsfupdt " KX_UPDATER_VERSION_TEXT "\r\n" + left +
                      "The program did not close\n-----Failed-----\n");
  // The new run's log starts empty; a clean exit leaves no second record.
  EXPECT_FALSE(fs::exists(log_path));
  pc.SendCloseFromOutside();
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 0);
  EXPECT_EQ(Records(pc).size(), 1u);
}

// A log that holds nothing goes without a record.
TEST_F(ProgrammingHoldTest, EmptyLogLeftBehindIsOnlyRemoved) {
  const std::string log_path = pc.HostPathOf("C:\\Work\\TEMP\\log.txt");
  fs::create_directories(fs::path(log_path).parent_path());
  std::ofstream(log_path, std::ios::binary).flush();
  StartProgram();
  pc.RunUntilWaiting();
  EXPECT_TRUE(Records(pc).empty());
  EXPECT_FALSE(fs::exists(log_path));
}

TEST(CommandOfLogTest, TheLastHeaderNamesTheCommand) {
  EXPECT_EQ(CommandOfLog(""), 0u);
  EXPECT_EQ(CommandOfLog("Time:00000000 Mesa<- Nbytes:1 00 \n"), 0u);
  EXPECT_EQ(CommandOfLog("-----Remote Update-----\n"), 105u);
  EXPECT_EQ(CommandOfLog("-----Receiver Test-----\nx\n-----User Update-----\n"), 101u);
  EXPECT_EQ(CommandOfLog("-----User Update-----\n-----Boot Update-----\n"), 101u);
  EXPECT_EQ(CommandOfLog("-----Vexpod Update-----\n-----Vexpod Test-----\n"), 110u);
}

// The PC goes to sleep in the middle of the erases (a sleep the user chose,
// a closed lid: no program can refuse it). Before it sleeps the traffic log
// says so, and the command's record is on the disk; the desk's USB link does
// not survive the sleep, and after the PC wakes the command ends on its
// failure path. One record, naming the sleep.
TEST_F(ProgrammingHoldTest, SleepDuringProgrammingKeepsTheRecordFirst) {
  auto desk =
      std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxdev::DeskTiming());
  desk->Flash()->Load(kxtest::OldFirmware());
  const std::string path = Attach(desk, kDeskVendor, 0x0003);
  StartProgram();
  OpenUpdate();
  const uint64_t start = pc.Now();
  const uint64_t sleep_at = start + 5'000'000;
  bool erasing = false;
  std::vector<fs::path> records_asleep;
  std::string record_asleep;
  pc.SendAt(
      sleep_at, WM_POWERBROADCAST,
      [&](LRESULT answer) {
        EXPECT_EQ(answer, TRUE);
        erasing = Showed("Deleting Flash...") && !Showed("Programming Flash...");
        records_asleep = Records(pc);
        if (records_asleep.size() == 1) record_asleep = ReadAll(records_asleep[0]);
        kxp::UnplugUsbDevice(path, pc.Now());  // the PC's USB goes down with it
      },
      PBT_APMSUSPEND);
  pc.SendAt(sleep_at + 60'000'000, WM_POWERBROADCAST, nullptr, PBT_APMRESUMEAUTOMATIC);
  ConfirmLanguages();
  ASSERT_TRUE(RunUntilText(kPushEnter));

  EXPECT_TRUE(erasing);
  ASSERT_EQ(records_asleep.size(), 1u);
  EXPECT_NE(record_asleep.find("The PC went to sleep during programming\n-----Failed-----\n"),
            std::string::npos);
  EXPECT_FALSE(desk->Finished());
  EXPECT_TRUE(Showed("...ERROR..."));
  const std::vector<fs::path> records = Records(pc);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].filename().string().find("_update-console.log"), std::string::npos);
  const std::string text = ReadAll(records[0]);
  EXPECT_NE(text.find("The PC went to sleep during programming\n"), std::string::npos);
  // The final record holds at least what the one kept before the sleep held.
  EXPECT_GE(text.size(), record_asleep.size());
  ExpectNotHeld();
}
