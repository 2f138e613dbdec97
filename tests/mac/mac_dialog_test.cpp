// Set MAC Address end to end: "MacDialog" against a simulated desk, "kx.ini"
// in the PC's Windows directory, in simulated time. These run the program as
// administrator, so that kx.ini takes the counter as on the PCs in the field
// that hold it there; tests/mac/mac_reserve_test.cpp runs the standard user.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/resources.h"
#include "platform/usb_control.h"
#include "tests/mac/mac_fixture.h"
#include "tests/support/program.h"
#include "tools/operator/screen.h"

namespace kxtest {
namespace {

const kxdev::MacAddress kDeskAddress = {0x00, 0x1F, 0x19, 0x00, 0x00, 0xFF};
constexpr uint64_t kRequestMicros = 200'000;

// ---------------------------------------------------------------- the template
struct Item {
  int id;
  std::string kind, text;
  bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << i.id << " " << i.kind << " \"" << i.text << "\"";
}

TEST(MacDialogTemplateTest, ItemsKindsTextsAndCloseBox) {
  kxp::Pc pc;
  const kxp::RcDialog* d = kxp::FindDialogResource("MacDialog");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->caption, "MAC Address");
  EXPECT_NE(std::find(d->style_names.begin(), d->style_names.end(), "WS_SYSMENU"),
            d->style_names.end());  // the close box
  std::vector<Item> items;
  for (const kxp::RcDialogItem& i : d->items) items.push_back(Item{i.id, i.kind, i.text});
  const std::vector<Item> expected = {
      {-1, "LTEXT", "Current:"},  {201, "LTEXT", "00-00-00-"}, {202, "LTEXT", "000000"},
      {-1, "LTEXT", "New:"},      {203, "LTEXT", ""},          {204, "EDITTEXT", ""},
      {1, "DEFPUSHBUTTON", "OK"}, {2, "PUSHBUTTON", "Exit"},
  };
  EXPECT_EQ(items, expected);
}

// ---------------------------------------------------------------- opening and the timer
class MacDialogTest : public MacTest {
 protected:
  MacDialogTest() : MacTest(Administrator()) {}
};

TEST_F(MacDialogTest, OpensWithTheFixedHalfAndTheStoredProposal) {
  WriteIni(Ini("0000FF"));
  AttachDesk(kDeskAddress);
  OpenDialog();
  EXPECT_EQ(pc.DialogCaption(), "MAC Address");
  EXPECT_EQ(Item(kIdMacFixedHalf), "00-1F-19-");
  EXPECT_EQ(Item(kIdMacNew), "0000FF");
  // Until the first report the template's texts stay.
  EXPECT_EQ(Item(kIdMacReportedFirst), "00-00-00-");
  EXPECT_EQ(Item(kIdMacReportedSecond), "000000");
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "0000FF"));
  EXPECT_EQ(Item(kIdMacReportedFirst), "00-1F-19-");
}

TEST_F(MacDialogTest, AsksForTheAddressEvery200Milliseconds) {
  AttachDesk(kDeskAddress);
  OpenDialog();
  const uint64_t opened = pc.Now();  // the dialog opened at this time
  EXPECT_EQ(Requests(), 0);
  RunFor(5 * kRequestMicros);
  std::vector<uint64_t> times;
  for (const kxdev::Reception& r : desk->Received()) {
    EXPECT_EQ(HexList(r.bytes), "80 02 7e ");
    times.push_back(r.time);
  }
  ASSERT_GE(times.size(), 5u);
  // Every 200 ms from the opening: never before its tick, and on its way
  // within a millisecond after it (the traffic-log entry takes a clock
  // reading first).
  for (size_t i = 0; i < times.size(); ++i) {
    const uint64_t tick = opened + (i + 1) * kRequestMicros;
    EXPECT_GE(times[i], tick) << i;
    EXPECT_LT(times[i], tick + 1000) << i;
  }
}

// ---------------------------------------------------------------- confirming the proposal
struct ConfirmCase {
  const char* name;
  std::optional<std::string> ini;  // nullopt: no kx.ini
  std::string typed;               // "": OK with the proposal as shown
  std::string sent;  // the last three bytes of the address set, as item 202 shows them
  bool armed;
  std::string shown_after;  // item 204 once the desk reported the address
  std::optional<std::string> ini_after;
};

void PrintTo(const ConfirmCase& c, std::ostream* os) {
  *os << c.name;
}

// "00AB12" -> "00 1f 19 00 ab 12 ".
std::string SentAddress(const std::string& digits) {
  std::string text = "00 1f 19 ";
  for (size_t i = 0; i < 6; i += 2) {
    text += static_cast<char>(std::tolower(digits[i]));
    text += static_cast<char>(std::tolower(digits[i + 1]));
    text += ' ';
  }
  return text;
}

class ConfirmTest : public MacTest, public ::testing::WithParamInterface<ConfirmCase> {
 protected:
  ConfirmTest() : MacTest(Administrator()) {}
};

TEST_P(ConfirmTest, AdvancesOnlyWhenTheDeskReportsTheProposal) {
  const ConfirmCase& c = GetParam();
  if (c.ini) WriteIni(*c.ini);
  AttachDesk({0x00, 0x1F, 0x19, 0x12, 0x34, 0x56});
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  if (c.typed.empty())
    PressOk();
  else
    TypeAndOk(c.typed);
  EXPECT_EQ(PendingMacConfirmations(), c.armed ? kMacConfirmReports : 0);
  ASSERT_EQ(mac->Sets().size(), 1u);
  EXPECT_EQ(MacText(mac->Address()), SentAddress(c.sent));
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, c.sent));
  RunFor(5 * kRequestMicros);
  EXPECT_EQ(Item(kIdMacNew), c.shown_after);
  EXPECT_EQ(ReadIni(), c.ini_after);
  EXPECT_EQ(PendingMacConfirmations(), 0);
  EXPECT_TRUE(pc.MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfirmTest,
    ::testing::Values(ConfirmCase{"ProposalCarriesIntoTheThirdDigit", Ini("0000FF"), "", "0000FF",
                                  true, "000100", Ini("000100")},
                      ConfirmCase{"AllFsWrapToZero", Ini("FFFFFF"), "", "FFFFFF", true, "000000",
                                  Ini("000000")},
                      ConfirmCase{"NoIniProposesZerosAndTheFirstSetCreatesIt", std::nullopt, "",
                                  "000000", true, "000001", "[Kxsfupdt]\r\nMac=000001\r\n"},
                      ConfirmCase{"LowerCaseTypedForAnUpperCaseProposal", Ini("00AB12"), "00ab12",
                                  "00AB12", true, "00AB13", Ini("00AB13")},
                      ConfirmCase{"LowerCaseStoredIsTakenAsUpperCase", Ini("00ab12"), "", "00AB12",
                                  true, "00AB13", Ini("00AB13")},
                      ConfirmCase{"AnotherAddressLeavesTheProposal", Ini("0000FF"), "ABCDEF",
                                  "ABCDEF", false, "ABCDEF", Ini("0000FF")},
                      ConfirmCase{"SeventhCharacterStaysAsTyped", Ini("0000FFx"), "", "0000FF",
                                  true, "000100x", Ini("000100x")}),
    [](const ::testing::TestParamInfo<ConfirmCase>& info) { return info.param.name; });

TEST_F(MacDialogTest, TypedDigitsAreShownInUpperCaseAndSentAsBytes) {
  WriteIni(Ini("00AB12"));
  AttachDesk(kDeskAddress);
  OpenDialog();
  TypeAndOk("00ab12");
  EXPECT_EQ(Item(kIdMacNew), "00AB12");
  ASSERT_EQ(WireSets(),
            std::vector<std::string>{"80 01 00 1f 19 00 ab 12 " +
                                     HexList(std::vector<uint8_t>{static_cast<uint8_t>(
                                         0u - (0x80 + 0x01 + 0x1F + 0x19 + 0xAB + 0x12))})});
}

TEST_F(MacDialogTest, AByte80GoesOutDoubledAndComesBackRebuilt) {
  AttachDesk(kDeskAddress);
  OpenDialog();
  TypeAndOk("808080");
  // 80 01 00 1F 19 80 80 80 and the checksum 0xC7, every later 0x80 twice.
  ASSERT_EQ(WireSets(), std::vector<std::string>{"80 01 00 1f 19 80 80 80 80 80 80 c7 "});
  EXPECT_EQ(MacText(mac->Address()), "00 1f 19 80 80 80 ");
  // The desk's reports carry the doubled bytes too.
  EXPECT_TRUE(RunUntilItem(kIdMacReportedSecond, "808080"));
}

// ---------------------------------------------------------------- OK that does nothing
struct InvalidCase {
  const char* name;
  std::string typed;
};

void PrintTo(const InvalidCase& c, std::ostream* os) {
  *os << c.name;
}

class InvalidDigitsTest : public MacTest, public ::testing::WithParamInterface<InvalidCase> {
 protected:
  InvalidDigitsTest() : MacTest(Administrator()) {}
};

TEST_P(InvalidDigitsTest, OkSendsNothingAndChangesNothing) {
  WriteIni(Ini("0000FF"));
  AttachDesk(kDeskAddress);
  OpenDialog();
  TypeAndOk(GetParam().typed);
  RunFor(kRequestMicros);
  EXPECT_TRUE(WireSets().empty());
  EXPECT_EQ(Item(kIdMacNew), GetParam().typed);
  EXPECT_EQ(PendingMacConfirmations(), 0);
  EXPECT_TRUE(pc.MessageBoxes().empty());
  EXPECT_EQ(pc.OpenDialog(), std::optional<std::string>("MacDialog"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidDigitsTest,
    ::testing::Values(InvalidCase{"FiveCharacters", "0000F"}, InvalidCase{"LetterG", "00G0FF"},
                      InvalidCase{"LowerCaseG", "0000fg"}, InvalidCase{"Empty", ""},
                      InvalidCase{"Blank", "00 0FF"}),
    [](const ::testing::TestParamInfo<InvalidCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- what the desk does wrong
TEST_F(MacDialogTest, ABadChecksumChangesNeitherItemsNorTheCount) {
  WriteIni(Ini("0000FF"));
  kxdev::MacPlan plan;
  plan.bad_checksum = true;
  AttachDesk(kDeskAddress, plan);
  OpenDialog();
  PressOk();
  ASSERT_EQ(PendingMacConfirmations(), kMacConfirmReports);
  RunFor(6 * kRequestMicros);
  EXPECT_GE(Requests(), 6);
  EXPECT_EQ(Item(kIdMacReportedFirst), "00-00-00-");
  EXPECT_EQ(Item(kIdMacReportedSecond), "000000");
  EXPECT_EQ(PendingMacConfirmations(), kMacConfirmReports);
  // Good reports from now on: the first one confirms the proposal.
  mac->SetPlan(kxdev::MacPlan());
  ASSERT_TRUE(RunUntilItem(kIdMacNew, "000100"));
  EXPECT_EQ(PendingMacConfirmations(), kMacConfirmReports - 1);
  EXPECT_EQ(ReadIni(), Ini("000100"));
}

TEST_F(MacDialogTest, ALateReportIsShownWhenItComes) {
  kxdev::MacPlan plan;
  plan.report_delay = 150'000;
  AttachDesk(kDeskAddress, plan);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "0000FF"));
  ASSERT_EQ(desk->Received().size(), 1u);
  EXPECT_EQ(pc.Now() - desk->Received()[0].time, plan.report_delay);
}

// The MAC reader runs the link's one read loop, but keeps the traffic log
// for what the program sends: the requests are there, the reports are not.
TEST_F(MacDialogTest, TheReaderLogsNothingItReceives) {
  AttachDesk(kDeskAddress);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "0000FF"));
  RunFor(3 * kRequestMicros);
  std::ifstream in(pc.HostPathOf("C:\\Work\\TEMP\\log.txt"), std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("Mesa<- Nbytes:3 80 02 7e "), std::string::npos);
  EXPECT_EQ(log.str().find("->PC"), std::string::npos);
}

TEST_F(MacDialogTest, ASilentDeskLeavesTheLastReportShown) {
  AttachDesk(kDeskAddress);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "0000FF"));
  kxdev::MacPlan silent;
  silent.silent = true;
  mac->SetPlan(silent);
  const int before = Requests();
  RunFor(5 * kRequestMicros);
  EXPECT_GE(Requests(), before + 5);  // still asked five times a second
  EXPECT_EQ(Item(kIdMacReportedFirst), "00-1F-19-");
  EXPECT_EQ(Item(kIdMacReportedSecond), "0000FF");
  EXPECT_TRUE(pc.MessageBoxes().empty());
}

// The counter moved on before the set went out: an address that no desk
// confirmed costs one address and is never offered again. The dialog keeps
// showing what was sent, as no report confirmed it.
TEST_F(MacDialogTest, ADeskThatIgnoresTheSetCostsOneAddress) {
  WriteIni(Ini("0000FF"));
  kxdev::MacPlan plan;
  plan.ignore_set = true;
  AttachDesk({0x00, 0x1F, 0x19, 0x12, 0x34, 0x56}, plan);
  OpenDialog();
  PressOk();
  ASSERT_EQ(mac->Sets().size(), 1u);
  RunFor(6 * kRequestMicros);
  EXPECT_EQ(Item(kIdMacReportedSecond), "123456");
  EXPECT_EQ(Item(kIdMacNew), "0000FF");
  EXPECT_EQ(PendingMacConfirmations(), 0);
  EXPECT_EQ(ReadIni(), Ini("000100"));
}

// The desk takes the address late: the fourth report after OK still
// confirms it for the display, the fifth no longer does. OK comes right after a request, so
// that request's report and those of the next `requests_before` requests
// still show the old address.
struct LateTakeCase {
  const char* name;
  int requests_before;
  bool advances;
};

void PrintTo(const LateTakeCase& c, std::ostream* os) {
  *os << c.name;
}

class LateTakeTest : public MacTest, public ::testing::WithParamInterface<LateTakeCase> {
 protected:
  LateTakeTest() : MacTest(Administrator()) {}
};

TEST_P(LateTakeTest, OnlyTheFirstFourReportsCount) {
  WriteIni(Ini("0000FF"));
  kxdev::MacPlan plan;
  plan.ignore_set = true;
  AttachDesk({0x00, 0x1F, 0x19, 0x12, 0x34, 0x56}, plan);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  PressOk();
  const int asked = Requests();
  ASSERT_TRUE(pc.RunUntil([&] { return Requests() == asked + GetParam().requests_before; }, 5));
  mac->SetPlan(kxdev::MacPlan());                         // it takes the next set ...
  mac->SetAddress({0x00, 0x1F, 0x19, 0x00, 0x00, 0xFF});  // ... and has this one from now on
  RunFor(6 * kRequestMicros);
  EXPECT_EQ(Item(kIdMacReportedSecond), "0000FF");
  EXPECT_EQ(Item(kIdMacNew), GetParam().advances ? "000100" : "0000FF");
  EXPECT_EQ(ReadIni(), Ini("000100"));  // saved before the set went out
}

INSTANTIATE_TEST_SUITE_P(Table, LateTakeTest,
                         ::testing::Values(LateTakeCase{"FourthReport", 2, true},
                                           LateTakeCase{"FifthReport", 3, false}),
                         [](const ::testing::TestParamInfo<LateTakeCase>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------- ending the dialog
struct EndCase {
  const char* name;
  UINT message;
  WPARAM wparam;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class EndDialogTest : public MacTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  EndDialogTest() : MacTest(Administrator()) {}
};

TEST_P(EndDialogTest, EndsTheDialogTheThreadAndTheLink) {
  AttachDesk(kDeskAddress);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "0000FF"));
  pc.SendDialogMessage(GetParam().message, GetParam().wparam, 0);
  ASSERT_TRUE(RunUntilText(pc, "Push [ENTER] on PC-Keyboard to continue", 5));
  EXPECT_FALSE(pc.OpenDialog());
  EXPECT_TRUE(Showed("Disconnecting..."));
  EXPECT_FALSE(kxp::UsbPipesOpen(desk_path));
  const int asked = Requests();
  RunFor(5 * kRequestMicros);
  EXPECT_EQ(Requests(), asked);
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(RunUntilText(pc, "Process:", 5));
}

INSTANTIATE_TEST_SUITE_P(Table, EndDialogTest,
                         ::testing::Values(EndCase{"ExitButton", WM_COMMAND, IDCANCEL},
                                           EndCase{"EscapeKey", WM_KEYDOWN, VK_ESCAPE},
                                           EndCase{"CloseBox", WM_CLOSE, 0}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return info.param.name;
                         });

TEST_F(MacDialogTest, NoDeskNoDialog) {
  StartProgram(pc, "ST");
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }));
  ASSERT_TRUE(pc.PickMenu(104));
  bool dialog_seen = false;
  ASSERT_TRUE(pc.RunUntil(
      [&] {
        dialog_seen = dialog_seen || pc.OpenDialog().has_value();
        return kxop::ScreenContains(pc, "Push [ENTER] on PC-Keyboard to continue");
      },
      20));
  EXPECT_FALSE(dialog_seen);
  EXPECT_TRUE(Showed("Connecting to ZANTIKO..."));
  EXPECT_TRUE(Showed("ZANTIKO not found"));
  EXPECT_TRUE(Showed("Disconnecting..."));
  EXPECT_TRUE(pc.MessageBoxes().empty());
}

// ---------------------------------------------------------------- the reader's manners
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(MacDialogTest, ALostLinkLeavesTheReaderWaitingWithoutSpinning) {
  AttachDesk(kDeskAddress);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "0000FF"));
  desk->AddPlan({desk->Steps(), kxdev::Fault::kDropLink, 0, {}});
  const std::string path = desk_path;
  ASSERT_TRUE(pc.RunUntil([&] { return !kxp::UsbPipesOpen(path); }, 2));
  // The program stands still now (the operator has the turn); only the
  // reader runs, with the read pipe closed.
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(CpuSeconds() - cpu, 0.25 * wall) << "the reader spins on a closed pipe";
  // Exit stops it all the same.
  pc.ClickDialogButton(IDCANCEL);
  ASSERT_TRUE(RunUntilText(pc, "Push [ENTER] on PC-Keyboard to continue", 5));
  EXPECT_TRUE(Showed("Disconnecting..."));
}

// The operator presses OK over and over while reports arrive: the dialog
// and the reader meet on every report without waiting for each other.
TEST_F(MacDialogTest, OkWhileReportsArriveNeitherStallsNorDoubleAdvances) {
  WriteIni(Ini("0000FF"));
  AttachDesk(kDeskAddress);
  OpenDialog();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pc.ClickDialogButton(IDOK));
    RunFor(kRequestMicros / 4 + 300);
  }
  // Every OK sent the proposal of its moment; each confirmed proposal
  // advanced the stored text once. So the sets climb one by one from 0000FF,
  // and the proposal is one past the desk's address.
  RunFor(5 * kRequestMicros);
  const std::vector<kxdev::MacAddress> sets = mac->Sets();
  ASSERT_FALSE(sets.empty());
  auto low = [](const kxdev::MacAddress& a) { return a[3] << 16 | a[4] << 8 | a[5]; };
  EXPECT_EQ(low(sets.front()), 0x0000FF);
  for (size_t i = 1; i < sets.size(); ++i) {
    const int step = low(sets[i]) - low(sets[i - 1]);
    EXPECT_TRUE(step == 0 || step == 1) << i;
  }
  char stored[8];
  StoredMacText(stored);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%06X", low(mac->Address()) + 1);
  EXPECT_STREQ(stored, expected);
  EXPECT_EQ(Item(kIdMacNew), stored);
  EXPECT_EQ(ReadIni(), Ini(stored));
  EXPECT_GT(low(mac->Address()), 0x000100);  // more than one console's worth
}

}  // namespace
}  // namespace kxtest
