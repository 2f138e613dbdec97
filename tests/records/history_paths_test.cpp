// The service history through the whole program: the line each command
// leaves for every way it can end (succeeded, failed, not found, cancelled,
// closed), with the desk, what went out and the record; none for Exit.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "devices/desk/vinculum_service.h"
#include "kxlog/history_table.h"
#include "payloads/payloads.h"
#include "resources/version.h"
#include "shell/about_box.h"
#include "tests/kxlink/kxlink_fixture.h"

namespace {

namespace fs = std::filesystem;
using kxdev::Fault;
using kxdev::Plan;

// Drives the updater on a simulated PC and then reads the history back from the host's file
// system, so the tests judge what reached the disk. Data takes one path: a scenario picks menu
// commands and presses keys until a prompt or the program's end, History() parses the file into
// rows, and the test compares them. A table covers runs that leave a single line; the separate
// fixtures and tests cover a missing desk, a close in mid-run, repeated commands and a file that
// cannot be opened. Desk set-up comes before the program starts.
constexpr char kHistory[] = "C:\\ProgramData\\Kxsfupdt\\history.csv";
constexpr char kPushEnter[] = "Push [ENTER] on PC-Keyboard to continue";

// Gives eight upper-case digits padded with zeros, so a CRC of 0x1A2B reads "00001A2B"; the buffer
// has room for these and the terminator.
std::string Crc(const uint8_t* bytes, uint32_t size) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(Crc32(bytes, size)));
  return text;
}

struct HistoryRow {
  std::string time, program, command, outcome, desk, sent, record;
};

// The table's drivers are lambdas outside the class, so the names they use from the base fixtures
// are brought into the public section here.
class HistoryFixture : public kxtest::KxLinkTest {
 public:
  // For the table's drivers.
  using KxLinkTest::AddPeripheral;
  using KxLinkTest::Answer;
  using KxLinkTest::PickCommand;
  using KxLinkTest::RunToEnd;
  using UpdateConsoleTest::pc;
  using UpdateConsoleTest::RunUntilText;
  using UpdateConsoleTest::StartProgram;
  // Dereferences desk, so it may be called only after a SetUp that created one; callers do so
  // before StartProgram.
  void AttachVinculumDesk() { kxdev::AddVinculumService(*desk, kxdev::InstantVinculumTiming()); }

 protected:
  // The history's lines after its column line.
  std::vector<HistoryRow> History() {
    // A history file that does not exist gives an empty vector without a failure, not even for the
    // column line, so callers must check the number of rows themselves.
    std::vector<HistoryRow> rows;
    // Binary mode keeps the '\r' of each line; text mode on Windows would swallow it and the CR LF
    // check below would fail.
    std::ifstream in(pc.HostPathOf(kHistory), std::ios::binary);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      // EXPECT and ADD_FAILURE are used throughout because googletest's ASSERT macros return void
      // and do not compile in a function that returns a value.
      EXPECT_FALSE(line.empty() || line.back() != '\r') << "not CR LF: " << line;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (first) {
        EXPECT_EQ(line, "time,program,command,outcome,desk,sent,record");
        first = false;
        continue;
      }
      std::vector<std::string> f;
      EXPECT_TRUE(SplitCsvLine(line, &f)) << line;
      // A row of the wrong width is reported and dropped, which keeps the indexes up to f[6] in
      // range.
      if (f.size() != 7) {
        ADD_FAILURE() << "not seven fields: " << line;
        continue;
      }
      rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
    }
    return rows;
  }
};

// ---- one table: how each command was driven and the line it must leave
struct PathCase {
  // Becomes part of the googletest name, so it must be unique in the table and free of blanks and
  // punctuation.
  const char* name;
  std::function<void(HistoryFixture&)> drive;
  const char* command;
  const char* outcome;
  std::string sent;  // exact
  // False is a demand too: the column must then be empty. The same holds for record.
  bool desk;         // a desk's instance id in its column
  bool record;       // a failure record named
};

// googletest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.name;
}

class HistoryPathTest : public HistoryFixture, public ::testing::WithParamInterface<PathCase> {
 protected:
  void SetUp() override {
    // Set ahead of the base SetUp, so that the choice is already made when the bench is built.
    attach_desk_ = true;
    HistoryFixture::SetUp();
  }
};

TEST_P(HistoryPathTest, LeavesItsLine) {
  const PathCase& c = GetParam();
  // A failed ASSERT inside a driver leaves only that lambda, so the checks below still run and may
  // add failures of their own.
  c.drive(*this);
  const std::vector<HistoryRow> rows = History();
  ASSERT_EQ(rows.size(), 1u);
  const HistoryRow& row = rows[0];
  EXPECT_EQ(row.program, std::string("Kxsfupdt ") + KX_UPDATER_VERSION_TEXT);
  EXPECT_EQ(row.command, c.command);
  EXPECT_EQ(row.outcome, c.outcome);
  EXPECT_EQ(row.sent, c.sent);
  // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
  // instance id is left open.
  if (c.desk)
    EXPECT_EQ(row.desk.rfind("USB\\VID_1D2B&PID_", 0), 0u) << row.desk;
  else
    EXPECT_EQ(row.desk, "");
  if (c.record) {
    EXPECT_TRUE(fs::exists(pc.HostPathOf(std::string("C:\\ProgramData\\Kxsfupdt\\") + row.record)))
        << row.record;
  } else {
    EXPECT_EQ(row.record, "");
  }
  EXPECT_EQ(row.time.size(), 19u) << row.time;
}

// Drops PickMenu's result; a pick that did not work shows in the driver's next wait for text.
void Pick(HistoryFixture& t, int command) {
  t.pc.PickMenu(command);
}

// Computed from the built-in image, so a new image needs no change to the expected text.
const std::string kRemote = "Remote " + Crc(kRemoteImage, kRemoteImageSize);
const std::string kVinculumRomSent = "Vinculum ROM " + Crc(kVinculumRom, kVinculumRomSize);

INSTANTIATE_TEST_SUITE_P(
    Commands, HistoryPathTest,
    ::testing::Values(
        PathCase{"UpdateRemoteSucceeded",
                 [](HistoryFixture& t) {
                   t.AddPeripheral(3, 0);
                   t.PickCommand(kxtest::kUpdateRemote);
                   t.Answer("Remote update? [ENTER] yes, [->] no", VK_RETURN);
                   t.RunToEnd();
                 },
                 "Update Remote", "succeeded", kRemote, true, false},
        PathCase{"UpdateRemoteCancelled",
                 [](HistoryFixture& t) {
                   t.AddPeripheral(3, 0);
                   t.PickCommand(kxtest::kUpdateRemote);
                   t.Answer("Remote update? [ENTER] yes, [->] no", VK_RIGHT);
                   t.RunToEnd();
                 },
                 "Update Remote", "cancelled", "", true, false},
        PathCase{"UpdateRemoteNotFound",
                 [](HistoryFixture& t) {
                   // With no remote added the program asks a different question, and declining
                   // that one counts as "not found", whereas declining the ordinary question
                   // counts as "cancelled".
                   t.PickCommand(kxtest::kUpdateRemote);
                   t.Answer("Remote TECHNICAL SERVICE update? [ENTER] yes, [->] no", VK_RIGHT);
                   t.RunToEnd();
                 },
                 "Update Remote", "not found", "", true, false},
        PathCase{"UpdateRemoteFailed",
                 [](HistoryFixture& t) {
                   auto remote = t.AddPeripheral(3, 0);
                   // The silent remote makes the update fail, yet the row still expects the image
                   // in the sent column: a failed update names what it was sending.
                   remote->AddPlan(Plan{3, Fault::kSilent, 0, {}});
                   t.PickCommand(kxtest::kUpdateRemote);
                   t.Answer("Remote update? [ENTER] yes, [->] no", VK_RETURN);
                   t.RunToEnd();
                 },
                 "Update Remote", "failed", kRemote, true, true},
        PathCase{"VinculumCableSucceeded",
                 [](HistoryFixture& t) {
                   t.AttachVinculumDesk();
                   t.StartProgram();
                   Pick(t, 103);
                   ASSERT_TRUE(t.RunUntilText(kPushEnter));
                 },
                 "Update Vinculum by cable", "succeeded", kVinculumRomSent, true, false},
        PathCase{"VinculumStickCancelled",
                 [](HistoryFixture& t) {
                   // A desk is attached in the stick cases as well, but their lines must leave the
                   // desk column empty.
                   t.StartProgram();
                   Pick(t, 102);
                   ASSERT_TRUE(t.RunUntilText("  [->] no USB-Stick"));
                   ASSERT_TRUE(t.pc.PressKey(VK_RIGHT));
                   ASSERT_TRUE(t.RunUntilText(kPushEnter));
                 },
                 "Update Vinculum by USB-Stick", "cancelled", "", false, false},
        PathCase{"VinculumStickFailed",
                 [](HistoryFixture& t) {
                   t.StartProgram();
                   Pick(t, 102);
                   ASSERT_TRUE(t.RunUntilText("  [->] no USB-Stick"));
                   ASSERT_TRUE(t.pc.PressKey('E'));  // no drive E:
                   ASSERT_TRUE(t.RunUntilText(kPushEnter));
                 },
                 "Update Vinculum by USB-Stick", "failed", "", false, true},
        PathCase{"VinculumStickSucceeded",
                 [](HistoryFixture& t) {
                   t.pc.MapDrive('D');
                   t.StartProgram();
                   Pick(t, 102);
                   ASSERT_TRUE(t.RunUntilText("  [->] no USB-Stick"));
                   ASSERT_TRUE(t.pc.PressKey('D'));
                   // The expected version comes from the file itself: at most 20 bytes from offset
                   // 32, ending early at a zero byte, so a full field is read no further than byte
                   // 51.
                   ASSERT_TRUE(t.RunUntilText(kPushEnter));
                 },
                 "Update Vinculum by USB-Stick", "succeeded",
                 "Vinculum file " + Crc(kVinculumFile, kVinculumFileSize) + " version " +
                     std::string(reinterpret_cast<const char*>(kVinculumFile) + 32,
                                 strnlen(reinterpret_cast<const char*>(kVinculumFile) + 32, 20)),
                 false, false}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// Without the desk: "not found".
class HistoryNoDeskTest : public HistoryFixture {
 protected:
  void SetUp() override {
    attach_desk_ = false;
    HistoryFixture::SetUp();
  }
};

TEST_F(HistoryNoDeskTest, DeskNotFoundIsNotFoundAndExitLeavesNoLine) {
  StartProgram();
  ASSERT_TRUE(pc.PickMenu(103));
  ASSERT_TRUE(RunUntilText(kPushEnter));
  // Leaves the closing prompt, and the run up to the next wait brings the program back to where a
  // menu command can be picked.
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  pc.RunUntilWaiting();
  ASSERT_TRUE(pc.PickMenu(111));
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  // Read after the program has ended, so a line written by Exit would show up as a second row.
  const std::vector<HistoryRow> rows = History();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].command, "Update Vinculum by cable");
  EXPECT_EQ(rows[0].outcome, "not found");
  EXPECT_EQ(rows[0].desk, "");
}

// The line is in the file, flushed, while the closing prompt still waits.
TEST_F(HistoryFixture, LineIsFlushedBeforeTheClosingPrompt) {
  AttachVinculumDesk();
  StartProgram();
  ASSERT_TRUE(pc.PickMenu(103));
  ASSERT_TRUE(RunUntilText(kPushEnter));
  EXPECT_EQ(History().size(), 1u);
  // Finding the row in the file does not prove a flush, so the journal must also show one for this
  // very path.
  const auto journal = pc.Journal();
  EXPECT_NE(std::find(journal.begin(), journal.end(), std::string("flush ") + kHistory),
            journal.end());
}

// The program closed during programming: the line says "closed", and the
// failure record it keeps is named.
class HistoryCloseTest : public HistoryFixture {
 protected:
  void SetUp() override {
    // The test attaches its own slow desk, so the standard one must stay away.
    attach_desk_ = false;
    HistoryFixture::SetUp();
  }
};

TEST_F(HistoryCloseTest, CloseDuringProgrammingIsClosed) {
  // The desk's real erase times: the close comes in the middle of them.
  auto slow = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(),
                                                    kxdev::DeskTiming());
  Attach(slow, kxtest::kDeskVendor, 0x0003);
  StartProgram();
  OpenUpdate();
  // Scheduled before the languages are confirmed, because the close has to arrive while the run
  // that follows is still busy.
  pc.SendAt(pc.Now() + 6'000'000, WM_CLOSE, [](LRESULT) {});
  ConfirmLanguages();
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
  const std::vector<HistoryRow> rows = History();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].command, "Update Console");
  EXPECT_EQ(rows[0].outcome, "closed");
  // The CRC covers two bytes beyond kConsoleImageSize, so the array must hold at least that many.
  // Image and languages are listed although the close cut the programming short.
  EXPECT_EQ(rows[0].sent, "Console " + Crc(kConsoleImage, kConsoleImageSize + 2) +
                              "; languages ENGLISH CASTELLANO FRANCAIS GERMAN");
  EXPECT_NE(rows[0].record, "");
  EXPECT_TRUE(
      fs::exists(pc.HostPathOf(std::string("C:\\ProgramData\\Kxsfupdt\\") + rows[0].record)));
}

// Two commands, two lines, in the order they ran; the file only grows.
TEST_F(HistoryFixture, EachCommandAddsItsLine) {
  AttachVinculumDesk();
  StartProgram();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pc.PickMenu(103));
    ASSERT_TRUE(RunUntilText(kPushEnter));
    ASSERT_TRUE(pc.PressKey(VK_RETURN));
    pc.RunUntilWaiting();
  }
  const std::vector<HistoryRow> rows = History();
  ASSERT_EQ(rows.size(), 2u);
  // The stamps are compared as text, and equal ones pass because both commands can fall within the
  // same stamp.
  EXPECT_LE(rows[0].time, rows[1].time);
}

// A history that cannot be written is said once in a box; the commands go on.
TEST_F(HistoryFixture, UnwritableHistoryIsSaidOnceAndHoldsNothingBack) {
  AttachVinculumDesk();
  pc.Fail({"CreateFileA", kHistory});
  StartProgram();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pc.PickMenu(103));
    // In the first round the box holds up the prompt, so waiting for the prompt alone would not
    // do. In the second round the answered box is still listed, the condition holds at once, and
    // the real wait is the RunUntilText below.
    ASSERT_TRUE(pc.RunUntil([&] { return !pc.MessageBoxes().empty() || Showed(kPushEnter); }));
    if (i == 0) {
      ASSERT_EQ(pc.MessageBoxes().size(), 1u);
      EXPECT_EQ(pc.MessageBoxes()[0].caption, "Service history");
      EXPECT_NE(pc.MessageBoxes()[0].text.find(kHistory), std::string::npos)
          << pc.MessageBoxes()[0].text;
      ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
    }
    ASSERT_TRUE(RunUntilText(kPushEnter));
    ASSERT_TRUE(pc.PressKey(VK_RETURN));
    pc.RunUntilWaiting();
  }
  // Answered boxes stay in the list, so a second complaint would make this 2.
  EXPECT_EQ(pc.MessageBoxes().size(), 1u);
  EXPECT_TRUE(Showed("Vinculum Updated"));
  EXPECT_FALSE(fs::exists(pc.HostPathOf(kHistory)));
}

}  // namespace
