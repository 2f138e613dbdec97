// Test Vexpod: the Vexpod's status polled through the bridge, one terminal
// line per change, until ENTER.
#include <algorithm>

#include "tests/kxlink/vexpod_fixture.h"

namespace {

using kxdev::VexpodFault;
using kxdev::VexpodMisbehaviour;
using kxdev::VexpodStart;
using kxdev::VexpodStatus;
using kxdev::VexpodStep;
using kxtest::VexpodFixture;

// Statuses used across the cases, with the line each gives at address 7.
const VexpodStatus kRunning = {0x10, 0x20, 0x30, 0x05, 0x02, 0x01, 0xA0, 0x0B, 0x7F, 0x01};
const char* const kRunningLine =
    "Id=7   Smpte >> 16:32:48:05   EXT1=1 EXT2=  EXT3=    GR=a0 MD=0b AG=7f  PWR=01";
const VexpodStatus kStopped = {0x10, 0x20, 0x30, 0x06, 0x00, 0x06, 0xA0, 0x0B, 0x7F, 0x01};
const char* const kStoppedLine =
    "Id=7   Smpte NO 16:32:48:06   EXT1=  EXT2=1 EXT3=1   GR=a0 MD=0b AG=7f  PWR=01";
const VexpodStatus kZero = {};

// The statuses answer the polls in turn; the last one stands from then on.
kxdev::VexpodStatusSource Script(std::vector<std::vector<VexpodStatus>> answers) {
  return [answers](uint64_t, int poll) {
    return answers[std::min<size_t>(static_cast<size_t>(poll), answers.size() - 1)];
  };
}

class VexpodStatusTest : public VexpodFixture {
 protected:
  // Starts Test Vexpod and waits until the read-out polls.
  void StartTest() {
    PickServiceCommand(kxtest::kTestVexpod);
    ASSERT_TRUE(pc.RunUntil([&] { return Showed("Push [ENTER] on PC-Keyboard to exit"); }));
  }
  // Lets the read-out poll `polls` times more, then ends it with ENTER.
  void PollThenExit(const std::shared_ptr<kxdev::Vexpod>& vexpod, int polls) {
    const int until = vexpod->Polls() + polls;
    ASSERT_TRUE(pc.RunUntil([&] { return vexpod->Polls() >= until; }));
    ASSERT_TRUE(pc.PressKey(VK_RETURN));
    RunToEnd();
  }
  // The status lines shown since the program started, in order (each line
  // is printed in two parts: only whole lines count).
  std::vector<std::string> StatusLines() const {
    std::vector<std::string> found;
    for (const std::string& line : Matching("Id="))
      if (line.find("PWR=") != std::string::npos) found.push_back(line);
    return found;
  }
  // The status lines that the terminal shows now.
  std::vector<std::string> StatusLinesOnScreen() const {
    std::vector<std::string> found;
    for (std::string row : kxop::ReadScreen(pc)) {
      row.erase(row.find_last_not_of(' ') + 1);
      if (row.rfind("Id=", 0) == 0) found.push_back(row);
    }
    return found;
  }
};

// One line per status packet that differs from the last one shown.
struct StatusLineCase {
  const char* name;
  uint8_t address;
  std::vector<std::vector<VexpodStatus>> answers;  // per poll, the last repeated
  std::vector<std::string> lines;                  // each shown once, in this order
};

void PrintTo(const StatusLineCase& c, std::ostream* os) {
  *os << c.name;
}

class StatusLineTest : public VexpodStatusTest,
                       public ::testing::WithParamInterface<StatusLineCase> {};

TEST_P(StatusLineTest, ShowsOneLinePerChange) {
  const StatusLineCase& c = GetParam();
  auto vexpod = AddVexpod(VexpodStart::kFirmware, c.address);
  vexpod->SetStatusSource(Script(c.answers));
  StartTest();
  PollThenExit(vexpod, static_cast<int>(c.answers.size()) + 3);

  EXPECT_EQ(StatusLines(), c.lines);
  for (const std::string& line : c.lines) EXPECT_EQ(MostRowsAtOnce(line), 1) << line;
  EXPECT_TRUE(Showed("Operate on Vexpod"));
  EXPECT_TRUE(Showed("Connect Vexpod to KX-LINK port on ZANTIKO, switch on Vexpod,"));
  EXPECT_EQ(bridge->BitRates(), std::vector<uint32_t>{250000});
  EXPECT_EQ(bridge->Ends(), 1);
  EXPECT_TRUE(Showed("Disconnecting..."));
  const std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) {
                           return l.find("-----Vexpod Test-----") != std::string::npos;
                         }),
            log.end());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusLineTest,
    ::testing::Values(
        StatusLineCase{"WorkedLineAtAddress4",
                       4,
                       {{{0x01, 0x02, 0x03, 0x04, 0x02, 0x05, 0x10, 0x20, 0x30, 0x40}}},
                       {"Id=4   Smpte >> 01:02:03:04   EXT1=1 EXT2=  EXT3=1   GR=10 MD=20 AG=30  "
                        "PWR=40"}},
        StatusLineCase{"TimeMode0ShowsNO",
                       7,
                       {{{1, 2, 3, 4, 0x00, 0, 0, 0, 0, 0}}},
                       {"Id=7   Smpte NO 01:02:03:04   EXT1=  EXT2=  EXT3=    GR=00 MD=00 AG=00  "
                        "PWR=00"}},
        StatusLineCase{"TimeMode1ShowsBackwards",
                       7,
                       {{{1, 2, 3, 4, 0x01, 0, 0, 0, 0, 0}}},
                       {"Id=7   Smpte << 01:02:03:04   EXT1=  EXT2=  EXT3=    GR=00 MD=00 AG=00  "
                        "PWR=00"}},
        StatusLineCase{"TimeMode2ShowsForwards",
                       7,
                       {{{1, 2, 3, 4, 0x02, 0, 0, 0, 0, 0}}},
                       {"Id=7   Smpte >> 01:02:03:04   EXT1=  EXT2=  EXT3=    GR=00 MD=00 AG=00  "
                        "PWR=00"}},
        StatusLineCase{"TimeModeFFShowsForwards",
                       7,
                       {{{1, 2, 3, 4, 0xFF, 0, 0, 0, 0, 0}}},
                       {"Id=7   Smpte >> 01:02:03:04   EXT1=  EXT2=  EXT3=    GR=00 MD=00 AG=00  "
                        "PWR=00"}},
        // Flags beyond bit 2 are not shown; fields print as they are.
        StatusLineCase{"ThreeDigitAndOneDigitFields",
                       15,
                       {{{123, 7, 0, 99, 0x00, 0xF8, 0xFF, 0x80, 0x00, 0x0C}}},
                       {"Id=15   Smpte NO 123:07:00:99   EXT1=  EXT2=  EXT3=    GR=ff MD=80 "
                        "AG=00  PWR=0c"}},
        StatusLineCase{"SameStatusTwiceGivesOneLine", 7, {{kRunning}, {kRunning}}, {kRunningLine}},
        StatusLineCase{"ChangesGiveALineEach",
                       7,
                       {{kRunning}, {kRunning}, {kStopped}},
                       {kRunningLine, kStoppedLine}},
        StatusLineCase{
            "FirstAllZeroStatusGivesNoLine", 7, {{kZero}, {kZero}, {kRunning}}, {kRunningLine}},
        StatusLineCase{"TwoPacketsInOneAnswerGiveTwoLinesInOrder",
                       7,
                       {{kStopped, kRunning}, {kRunning}},
                       {kStoppedLine, kRunningLine}}),
    [](const auto& info) { return std::string(info.param.name); });

// Status packets that are not the Vexpod's status print nothing; polling
// goes on and the next good packet is shown.
struct BadStatusCase {
  const char* name;
  VexpodMisbehaviour how;
};

void PrintTo(const BadStatusCase& c, std::ostream* os) {
  *os << c.name;
}

class BadStatusTest : public VexpodStatusTest,
                      public ::testing::WithParamInterface<BadStatusCase> {};

TEST_P(BadStatusTest, PrintsNothingAndPollsOn) {
  auto vexpod = AddVexpod(VexpodStart::kFirmware);
  // The first three answers spoil the running status; the fourth brings
  // the stopped one.
  vexpod->SetStatusSource(Script({{kRunning}, {kRunning}, {kRunning}, {kStopped}}));
  for (int poll = 0; poll < 3; ++poll)
    vexpod->AddFault(VexpodFault{VexpodStep::kStatus, poll, GetParam().how});
  StartTest();
  PollThenExit(vexpod, 6);
  EXPECT_EQ(StatusLines(), std::vector<std::string>{kStoppedLine});
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadStatusTest,
    ::testing::Values(BadStatusCase{"BadChecksum7", VexpodMisbehaviour::kBadChecksum},
                      BadStatusCase{"ForAnotherAddress", VexpodMisbehaviour::kOtherAddress},
                      BadStatusCase{"ShorterThan14Bytes", VexpodMisbehaviour::kShort},
                      BadStatusCase{"AnotherSubCommand", VexpodMisbehaviour::kWrongByte},
                      BadStatusCase{"NoAnswer", VexpodMisbehaviour::kSilent}),
    [](const auto& info) { return std::string(info.param.name); });

// Not exactly one peripheral, a Vexpod: the line, then the end of the bus
// use; no poll goes out.
struct NoVexpodCase {
  const char* name;
  std::vector<uint8_t> remotes;  // addresses of Remotes on the bus
  std::vector<uint8_t> vexpods;  // addresses of Vexpods on the bus
};

void PrintTo(const NoVexpodCase& c, std::ostream* os) {
  *os << c.name;
}

class NoVexpodTest : public VexpodStatusTest, public ::testing::WithParamInterface<NoVexpodCase> {};

TEST_P(NoVexpodTest, SaysSoAndEnds) {
  const NoVexpodCase& c = GetParam();
  for (uint8_t address : c.remotes) AddPeripheral(address, kxdev::kRemoteType);
  std::vector<std::shared_ptr<kxdev::Vexpod>> vexpods;
  for (uint8_t address : c.vexpods) vexpods.push_back(AddVexpod(VexpodStart::kFirmware, address));
  PickServiceCommand(kxtest::kTestVexpod);
  RunToEnd();
  EXPECT_TRUE(Showed("No Vexpod connection to KX-LINK?"));
  EXPECT_FALSE(Showed("Operate on Vexpod"));
  EXPECT_FALSE(Showed("Push [ENTER] on PC-Keyboard to exit"));
  for (const auto& vexpod : vexpods) EXPECT_EQ(vexpod->Polls(), 0);
  EXPECT_EQ(BusTransmissions(), std::vector<kxdev::Bytes>{kxdev::Bytes({0x80, 0xE0, 0x60})});
  EXPECT_EQ(bridge->Ends(), 1);
  EXPECT_TRUE(Showed("Disconnecting..."));
}

INSTANTIATE_TEST_SUITE_P(Table, NoVexpodTest,
                         ::testing::Values(NoVexpodCase{"NothingOnTheBus", {}, {}},
                                           NoVexpodCase{"OnlyARemote", {3}, {}},
                                           NoVexpodCase{"TwoVexpods", {}, {2, 9}},
                                           NoVexpodCase{"AVexpodAndARemote", {3}, {9}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The last status shown outlives the test: a second run in the same program
// shows nothing until the status differs from the one the first run showed.
TEST_F(VexpodStatusTest, SecondRunRemembersTheLastStatusShown) {
  auto vexpod = AddVexpod(VexpodStart::kFirmware);
  vexpod->SetStatusSource(Script({{kRunning}}));
  StartTest();
  PollThenExit(vexpod, 3);
  ASSERT_EQ(StatusLines(), std::vector<std::string>{kRunningLine});

  const int first_run = vexpod->Polls();
  vexpod->SetStatusSource([first_run](uint64_t, int poll) {
    return std::vector<VexpodStatus>{poll < first_run + 3 ? kRunning : kStopped};
  });
  // The common ending's ENTER; the terminal is cleared.
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }));
  ASSERT_TRUE(pc.PickMenu(kxtest::kTestVexpod));
  ASSERT_TRUE(pc.RunUntil([&] {
    return kxop::ScreenContains(pc, "Push [ENTER] on PC-Keyboard to continue") &&
           pc.NowWaiting() == kxp::Waiting::kKeys;
  }));
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntil([&] { return vexpod->Polls() >= first_run + 3; }));
  EXPECT_TRUE(kxop::ScreenContains(pc, "Operate on Vexpod"));
  EXPECT_TRUE(StatusLinesOnScreen().empty());
  ASSERT_TRUE(pc.RunUntil([&] { return vexpod->Polls() >= first_run + 6; }));
  EXPECT_EQ(StatusLinesOnScreen(), std::vector<std::string>{kStoppedLine});
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  RunToEnd();
  EXPECT_EQ(bridge->Ends(), 2);
}

// ENTER still held from the continue prompt does not end the read-out: it
// polls only once ENTER is up, and ends at the next press.
TEST_F(VexpodStatusTest, EnterHeldFromThePromptDoesNotEndTheTest) {
  auto vexpod = AddVexpod(VexpodStart::kFirmware);
  vexpod->SetStatusSource(Script({{kRunning}}));
  StartProgram("ST");
  ASSERT_TRUE(pc.PickMenu(kxtest::kTestVexpod));
  ASSERT_TRUE(pc.RunUntil([&] {
    return Showed("Push [ENTER] on PC-Keyboard to continue") &&
           pc.NowWaiting() == kxp::Waiting::kKeys;
  }));
  pc.KeyDown(VK_RETURN);
  ASSERT_TRUE(pc.RunUntil([&] { return Showed("Push [ENTER] on PC-Keyboard to exit"); }));
  // The program looks at the key again and again meanwhile, and nothing
  // else happens.
  ASSERT_TRUE(pc.RunUntilWaiting());
  EXPECT_EQ(vexpod->Polls(), 0);
  EXPECT_EQ(bridge->Ends(), 0);
  pc.KeyUp(VK_RETURN);
  ASSERT_TRUE(pc.RunUntil([&] { return vexpod->Polls() >= 3; }));
  EXPECT_TRUE(Showed(kRunningLine));
  EXPECT_EQ(bridge->Ends(), 0);
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  RunToEnd();
  EXPECT_EQ(bridge->Ends(), 1);
}

}  // namespace
