// Set MAC Address never gives one address to two consoles: the address is
// reserved (the proposal saved, the ledger written) before the set frame
// goes out, the counter lives in kx.ini of the Windows folder and in the
// per-machine store C:\ProgramData\Kxsfupdt\kx.ini (the higher wins), the
// proposal skips every address in the ledger, and one program at a time on a
// PC runs the dialog. Each fixture says whether the program runs as a
// standard user (the Windows folder refuses every change) or as
// administrator.
#include "platform/usb_control.h"
#include "tests/mac/mac_fixture.h"
#include "tests/support/program.h"
#include "tools/operator/screen.h"

namespace kxtest {
namespace {

const kxdev::MacAddress kFirstDesk = {0x00, 0x1F, 0x19, 0x12, 0x34, 0x56};
const kxdev::MacAddress kSecondDesk = {0x00, 0x1F, 0x19, 0x65, 0x43, 0x21};
constexpr uint64_t kRequestMicros = 200'000;

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// Failure messages name the case.
#define KX_PRINTS_ITS_NAME(Case)                  \
  void PrintTo(const Case& c, std::ostream* os) { \
    *os << c.name;                                \
  }

// The fixture both ways; `elevated` says which.
class ReserveTest : public MacTest {
 protected:
  explicit ReserveTest(bool elevated) : MacTest(elevated ? Administrator() : StandardUser()) {}

  // Waits for the desk's address, presses OK with the proposal and waits
  // until the desk reports the address it was sent.
  void AssignProposal(const std::string& digits) {
    ASSERT_TRUE(RunUntilItem(kIdMacReportedFirst, "00-1F-19-"));
    ASSERT_EQ(Item(kIdMacNew), digits);
    PressOk();
    ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, digits));
    // The confirmation is written to the ledger before item 204 moves on.
    ASSERT_TRUE(pc.RunUntil([&] { return Item(kIdMacNew) != digits; }, 2));
  }
  // Ends the program with Exit and starts it again.
  void RestartProgram() {
    ASSERT_TRUE(pc.PickMenu(111));
    ASSERT_TRUE(RunUntilEnded(pc, 30));
    pc.Stop();
    StartService();
  }
  std::vector<std::string> SetsOf(const kxdev::MacService& service) {
    std::vector<std::string> sets;
    for (const kxdev::MacAddress& a : service.Sets()) sets.push_back(MacText(a));
    return sets;
  }
};

class StandardUserTest : public ReserveTest {
 protected:
  StandardUserTest() : ReserveTest(false) {}
};

// ------------------------------------------------ the Windows folder refuses
struct RefusedCase {
  const char* name;
  std::optional<std::string> ini;  // kx.ini as the PC had it, nullopt: none
  bool next_run;                   // the second console in the next run
  std::string first, second, third;
};
KX_PRINTS_ITS_NAME(RefusedCase)

class RefusedWindowsFolderTest : public ReserveTest,
                                 public ::testing::WithParamInterface<RefusedCase> {
 protected:
  RefusedWindowsFolderTest() : ReserveTest(false) {}
};

TEST_P(RefusedWindowsFolderTest, TwoConsolesGetTwoAddressesKeptInTheMachineStore) {
  const RefusedCase& c = GetParam();
  if (c.ini) WriteIni(*c.ini);
  AttachDesk(kFirstDesk);
  OpenDialog();
  AssignProposal(c.first);
  ASSERT_TRUE(RunUntilItem(kIdMacNew, c.second));
  ExitDialog();
  if (c.next_run) RestartProgram();
  SwapDesk(kSecondDesk);
  PickSetMac();
  EXPECT_EQ(Item(kIdMacNew), c.second);
  AssignProposal(c.second);
  EXPECT_EQ(SetsOf(*mac), std::vector<std::string>{MacText(Given(c.second))});
  ASSERT_TRUE(RunUntilItem(kIdMacNew, c.third));
  EXPECT_TRUE(pc.MessageBoxes().empty());
  EXPECT_EQ(ReadIni(), c.ini);  // refused, as Windows refuses it
  EXPECT_EQ(ReadStore(), Ini(c.third));
  EXPECT_EQ(LedgerEntries(), (std::vector<std::string>{
                                 "set 00-1F-19-" + c.first + " before 00-1F-19-123456",
                                 "confirmed 00-1F-19-" + c.first,
                                 "set 00-1F-19-" + c.second + " before 00-1F-19-654321",
                                 "confirmed 00-1F-19-" + c.second,
                             }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedWindowsFolderTest,
    ::testing::Values(
        RefusedCase{"EarlierKxIniSameRun", Ini("0000FF"), false, "0000FF", "000100", "000101"},
        RefusedCase{"EarlierKxIniNextRun", Ini("0000FF"), true, "0000FF", "000100", "000101"},
        RefusedCase{"NoKxIniSameRun", std::nullopt, false, "000000", "000001", "000002"},
        RefusedCase{"NoKxIniNextRun", std::nullopt, true, "000000", "000001", "000002"}),
    CaseName<RefusedCase>);

// ------------------------------------------------ OK, then Exit before a confirmation
struct UnconfirmedCase {
  const char* name;
  bool elevated;
  bool desk_takes_it_late;  // after the four reports; else Exit in the same tick
};
KX_PRINTS_ITS_NAME(UnconfirmedCase)

class UnconfirmedSetTest : public ReserveTest,
                           public ::testing::WithParamInterface<UnconfirmedCase> {
 protected:
  UnconfirmedSetTest() : ReserveTest(GetParam().elevated) {}
};

TEST_P(UnconfirmedSetTest, TheNextConsoleIsOfferedTheNextAddress) {
  const UnconfirmedCase& c = GetParam();
  WriteIni(Ini("0000FF"));
  kxdev::MacPlan plan;
  plan.ignore_set = c.desk_takes_it_late;
  AttachDesk(kFirstDesk, plan);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  PressOk();  // right after a request: its report still shows 123456
  ASSERT_EQ(SetsOf(*mac), std::vector<std::string>{MacText(Given("0000FF"))});
  if (c.desk_takes_it_late) {
    RunFor(5 * kRequestMicros);  // the four reports show the old address
    EXPECT_EQ(PendingMacConfirmations(), 0);
    mac->SetAddress(Given("0000FF"));  // and then it takes the address
    ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "0000FF"));
    EXPECT_EQ(Item(kIdMacNew), "0000FF");  // no confirmation: shown as sent
  } else {
    EXPECT_EQ(PendingMacConfirmations(), kMacConfirmReports);
  }
  ExitDialog();
  SwapDesk(kSecondDesk);
  PickSetMac();
  EXPECT_EQ(Item(kIdMacNew), "000100");
  AssignProposal("000100");
  EXPECT_EQ(SetsOf(*mac), std::vector<std::string>{MacText(Given("000100"))});
  EXPECT_EQ(LedgerEntries(), (std::vector<std::string>{
                                 "set 00-1F-19-0000FF before 00-1F-19-123456",
                                 "set 00-1F-19-000100 before 00-1F-19-654321",
                                 "confirmed 00-1F-19-000100",
                             }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnconfirmedSetTest,
    ::testing::Values(UnconfirmedCase{"ExitInTheSameTick", true, false},
                      UnconfirmedCase{"ExitInTheSameTickStandardUser", false, false},
                      UnconfirmedCase{"DeskTakesItAfterFourReports", true, true}),
    CaseName<UnconfirmedCase>);

// ------------------------------------------------ the program killed after OK
struct KillCase {
  const char* name;
  bool elevated;
};
KX_PRINTS_ITS_NAME(KillCase)

class KilledAfterOkTest : public ReserveTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  KilledAfterOkTest() : ReserveTest(GetParam().elevated) {}
};

TEST_P(KilledAfterOkTest, TheNextRunOffersTheNextAddress) {
  WriteIni(Ini("0000FF"));
  AttachDesk(kFirstDesk);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  PressOk();
  ASSERT_EQ(MacText(mac->Address()), MacText(Given("0000FF")));  // the desk has it
  pc.Stop();  // power lost before any report confirmed it
  SwapDesk(kSecondDesk);
  OpenDialog();
  EXPECT_EQ(Item(kIdMacNew), "000100");
  AssignProposal("000100");
  EXPECT_EQ(SetsOf(*mac), std::vector<std::string>{MacText(Given("000100"))});
}

INSTANTIATE_TEST_SUITE_P(Table, KilledAfterOkTest,
                         ::testing::Values(KillCase{"Administrator", true},
                                           KillCase{"StandardUser", false}),
                         CaseName<KillCase>);

// ------------------------------------------------ an address typed by hand
class TypedAddressTest : public ReserveTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  TypedAddressTest() : ReserveTest(GetParam().elevated) {}
};

// The ledger's newest "set" line is a counter too: the proposal goes on from
// the address typed ahead of it, in this run and the next.
TEST_P(TypedAddressTest, IsNeverProposedLater) {
  WriteIni(Ini("000100"));
  AttachDesk(kFirstDesk);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  TypeAndOk("000101");  // ahead of the proposal
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "000101"));
  ExitDialog();
  SwapDesk(kSecondDesk);
  PickSetMac();
  AssignProposal("000102");
  ASSERT_TRUE(RunUntilItem(kIdMacNew, "000103"));
  ExitDialog();
  RestartProgram();
  PickSetMac();
  EXPECT_EQ(Item(kIdMacNew), "000103");
  EXPECT_TRUE(pc.MessageBoxes().empty());  // typed, but given to no one before
  // The typed address, reported by the desk, is confirmed as a proposal is.
  EXPECT_EQ(LedgerEntries(), (std::vector<std::string>{
                                 "set 00-1F-19-000101 before 00-1F-19-123456",
                                 "confirmed 00-1F-19-000101",
                                 "set 00-1F-19-000102 before 00-1F-19-654321",
                                 "confirmed 00-1F-19-000102",
                             }));
}

// A hand-typed address that the desk never reports as taken gets no
// "confirmed" line: only its "set".
TEST_P(TypedAddressTest, UnreportedIsNotConfirmed) {
  WriteIni(Ini("000100"));
  kxdev::MacPlan plan;
  plan.ignore_set = true;
  AttachDesk(kFirstDesk, plan);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  TypeAndOk("000101");
  RunFor(10 * kRequestMicros);
  EXPECT_EQ(Item(kIdMacReportedSecond), "123456");
  ExitDialog();
  EXPECT_EQ(LedgerEntries(),
            (std::vector<std::string>{"set 00-1F-19-000101 before 00-1F-19-123456"}));
}

INSTANTIATE_TEST_SUITE_P(Table, TypedAddressTest,
                         ::testing::Values(KillCase{"Administrator", true},
                                           KillCase{"StandardUser", false}),
                         CaseName<KillCase>);

// ------------------------------------------------ two programs on one PC
// The test's own thread plays the other program: it holds the name as that
// program would while its dialog is open.
TEST_F(StandardUserTest, AnotherProgramWithTheDialogOpenKeepsThisOneFromSending) {
  WriteIni(Ini("0000FF"));
  AttachDesk(kFirstDesk);
  StartService();
  HANDLE other = CreateMutexA(NULL, FALSE, kMacServiceMutex);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(pc.PickMenu(104));
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }, 5));
  const kxp::MessageBoxRecord box = *pc.OpenMessageBox();
  EXPECT_EQ(box.owner_title, pc.WindowTitle());
  EXPECT_NE(box.text.find("Set MAC Address is already open in another Kxsfupdt on this PC"),
            std::string::npos)
      << box.text;
  EXPECT_FALSE(pc.OpenDialog());
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  ASSERT_TRUE(RunUntilText(pc, "Push [ENTER] on PC-Keyboard to continue", 5));
  EXPECT_TRUE(desk->Received().empty());  // not even a request
  EXPECT_FALSE(ReadLedger().has_value());
  // Once the other program has closed its dialog, this one may go on.
  CloseHandle(other);
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(RunUntilText(pc, "Process:", 5));
  PickSetMac();
  AssignProposal("0000FF");
}

TEST_F(StandardUserTest, TheNameIsHeldWhileTheDialogIsOpenAndFreedByExitOrAKill) {
  AttachDesk(kFirstDesk);
  OpenDialog();
  EXPECT_TRUE(pc.MutexExists(kMacServiceMutex));
  HANDLE second = CreateMutexA(NULL, FALSE, kMacServiceMutex);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(second);
  ExitDialog();
  EXPECT_FALSE(pc.MutexExists(kMacServiceMutex));
  PickSetMac();
  EXPECT_TRUE(pc.MutexExists(kMacServiceMutex));
  pc.Stop();  // Windows closes a killed program's handles
  EXPECT_FALSE(pc.MutexExists(kMacServiceMutex));
  OpenDialog();
  EXPECT_TRUE(pc.MutexExists(kMacServiceMutex));
}

// ------------------------------------------------ where the proposal comes from
struct SourceCase {
  const char* name;
  std::optional<std::string> ini, store, ledger;
  std::string proposal;
};
KX_PRINTS_ITS_NAME(SourceCase)

class ProposalSourceTest : public ReserveTest, public ::testing::WithParamInterface<SourceCase> {
 protected:
  ProposalSourceTest() : ReserveTest(false) {}
};

TEST_P(ProposalSourceTest, TheHigherCounterWinsAndTheLedgerIsSkipped) {
  const SourceCase& c = GetParam();
  if (c.ini) WriteIni(*c.ini);
  if (c.store) WriteStore(*c.store);
  if (c.ledger) WriteLedger(*c.ledger);
  AttachDesk(kFirstDesk);
  OpenDialog();
  EXPECT_EQ(Item(kIdMacNew), c.proposal);
}

const char kLedgerTwoSets[] =
    "2026-01-02 10:00:00 set 00-1F-19-000100 before 00-1F-19-111111\r\n"
    "2026-01-02 10:00:01 confirmed 00-1F-19-000100\r\n"
    "2026-01-02 10:05:00 set 00-1f-19-000101 before unknown\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ProposalSourceTest,
    ::testing::Values(
        SourceCase{"KxIniAlone", Ini("0000FF"), std::nullopt, std::nullopt, "0000FF"},
        SourceCase{"StoreAlone", std::nullopt, Ini("000010"), std::nullopt, "000010"},
        SourceCase{"NeitherGivesZeros", std::nullopt, std::nullopt, std::nullopt, "000000"},
        SourceCase{"StoreHigher", Ini("0000FF"), Ini("000200"), std::nullopt, "000200"},
        SourceCase{"KxIniHigher", Ini("000300"), Ini("000200"), std::nullopt, "000300"},
        SourceCase{"LowerCaseKxIniAsUpperCase", Ini("00ab12"), std::nullopt, std::nullopt,
                   "00AB12"},
        SourceCase{"LowerCaseStoreAsUpperCase", Ini("00AB12"), Ini("00ab13"), std::nullopt,
                   "00AB13"},
        SourceCase{"StoreWithoutDigitsIgnored", Ini("000005"), Ini("zz"), std::nullopt, "000005"},
        SourceCase{"LedgerSetsSkipped", Ini("000100"), std::nullopt, kLedgerTwoSets, "000102"},
        SourceCase{"LedgerBelowTheCounterChangesNothing", Ini("000200"), std::nullopt,
                   kLedgerTwoSets, "000200"},
        SourceCase{"ConfirmedLinesAloneDoNotCount", Ini("000100"), std::nullopt,
                   std::string("2026-01-02 10:00:01 confirmed 00-1F-19-000100\r\n"), "000100"}),
    CaseName<SourceCase>);

class AdministratorTest : public ReserveTest {
 protected:
  AdministratorTest() : ReserveTest(true) {}
};

TEST_F(AdministratorTest, TheSavedCounterIsOnePastTheHigherInBothFiles) {
  WriteIni(Ini("0000FF"));
  WriteStore(Ini("000200"));
  AttachDesk(kFirstDesk);
  OpenDialog();
  AssignProposal("000200");
  EXPECT_EQ(ReadIni(), Ini("000201"));
  EXPECT_EQ(ReadStore(), Ini("000201"));
}

// ------------------------------------------------ the ledger's lines
TEST_F(StandardUserTest, LedgerLinesCarryTheTimeTheAddressAndTheOneBefore) {
  AttachDesk(kFirstDesk);
  OpenDialog();
  // OK before the desk has reported anything.
  ASSERT_TRUE(pc.ClickDialogButton(IDOK));
  ASSERT_TRUE(pc.RunUntil([&] { return !WireSets().empty(); }, 0.01));
  ASSERT_TRUE(RunUntilItem(kIdMacNew, "000001"));
  AssignProposal("000001");
  // The PC's clock starts at 2026-03-14 09:30:00 (kxp::PcOptions); the
  // whole test lasts a few seconds.
  const std::string ledger = ReadLedger().value_or("");
  EXPECT_EQ(ledger.rfind("2026-03-14 09:30:0", 0), 0u) << ledger;
  EXPECT_EQ(LedgerEntries(), (std::vector<std::string>{
                                 "set 00-1F-19-000000 before unknown",
                                 "confirmed 00-1F-19-000000",
                                 "set 00-1F-19-000001 before 00-1F-19-000000",
                                 "confirmed 00-1F-19-000001",
                             }));
}

TEST_F(StandardUserTest, TheLedgerKeepsWhatWasThereAndAddsBehindIt) {
  const std::string earlier = "2025-12-01 08:00:00 set 00-1F-19-000007 before unknown\r\n";
  WriteLedger(earlier);
  WriteIni(Ini("000007"));
  AttachDesk(kFirstDesk);
  OpenDialog();
  AssignProposal("000008");
  const std::string ledger = ReadLedger().value_or("");
  ASSERT_EQ(ledger.rfind(earlier, 0), 0u);
  EXPECT_EQ(LedgerEntries().size(), 3u);
}

// ------------------------------------------------ nothing sent without a record
struct RecordCase {
  const char* name;
  bool elevated;
  std::vector<kxp::FailRule> rules;
  std::string typed;  // "": OK with the proposal 0000FF
  bool sent;
  // Sent once the folder is mended: the same address, or the next one when
  // the address reached the ledger after all (a line not flushed).
  std::string sent_after;
};
KX_PRINTS_ITS_NAME(RecordCase)

class RecordTest : public ReserveTest, public ::testing::WithParamInterface<RecordCase> {
 protected:
  RecordTest() : ReserveTest(GetParam().elevated) {}
};

TEST_P(RecordTest, SendsOnlyWhatIsOnRecord) {
  const RecordCase& c = GetParam();
  WriteIni(Ini("0000FF"));
  AttachDesk(kFirstDesk);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  for (const kxp::FailRule& rule : c.rules) pc.Fail(rule);
  const std::string address = c.typed.empty() ? "0000FF" : c.typed;
  if (c.typed.empty())
    PressOk();
  else
    TypeAndOk(c.typed);
  if (c.sent) {
    EXPECT_EQ(SetsOf(*mac), std::vector<std::string>{MacText(Given(address))});
    EXPECT_FALSE(pc.OpenMessageBox());
    return;
  }
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }, 1));
  const kxp::MessageBoxRecord box = *pc.OpenMessageBox();
  EXPECT_EQ(box.owner_title, "MAC Address");
  EXPECT_EQ(box.caption, "Error");
  EXPECT_NE(box.text.find("The MAC address 00-1F-19-" + address + " was NOT sent"),
            std::string::npos)
      << box.text;
  // The folder named, and how an administrator puts it right.
  EXPECT_NE(box.text.find("\nInstalling the Kxsfupdt package (the .msi file, as administrator) "
                          "puts the folder C:\\ProgramData\\Kxsfupdt right for every user"),
            std::string::npos)
      << box.text;
  for (char ch : box.text) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << box.text;
  EXPECT_TRUE(mac->Sets().empty());
  EXPECT_EQ(PendingMacConfirmations(), 0);
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  RunFor(2 * kRequestMicros);
  EXPECT_EQ(pc.OpenDialog(), std::optional<std::string>("MacDialog"));
  EXPECT_TRUE(mac->Sets().empty());
  EXPECT_EQ(ReadIni(), Ini("0000FF"));
  // The technician mends the folder and presses OK again.
  pc.ClearFailures();
  PressOk();
  if (c.sent_after != address) {
    ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }, 1));
    EXPECT_NE(pc.OpenMessageBox()->text.find("00-1F-19-" + address + " was given before"),
              std::string::npos);
    ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
    EXPECT_EQ(Item(kIdMacNew), c.sent_after);
    EXPECT_TRUE(mac->Sets().empty());
    PressOk();
  }
  EXPECT_EQ(SetsOf(*mac), std::vector<std::string>{MacText(Given(c.sent_after))});
}

const kxp::FailRule kNoFolder{"SHGetFolderPathA", "", 0, -1, ERROR_ACCESS_DENIED};
const kxp::FailRule kNoStore{"WritePrivateProfileStringA", "ProgramData", 0, -1,
                             ERROR_ACCESS_DENIED};
const kxp::FailRule kNoLedger{"CreateFileA", "mac_ledger", 0, -1, ERROR_ACCESS_DENIED};
const kxp::FailRule kLedgerNotFlushed{"FlushFileBuffers", "mac_ledger", 0, -1, ERROR_GEN_FAILURE};
const kxp::FailRule kLedgerShortWrite{"WriteFile", "mac_ledger", 0, -1, ERROR_DISK_FULL};

INSTANTIATE_TEST_SUITE_P(
    Table, RecordTest,
    ::testing::Values(
        RecordCase{"NoFolderAndNoKxIni", false, {kNoFolder}, "", false, "0000FF"},
        RecordCase{"StoreAndLedgerRefused", false, {kNoStore, kNoLedger}, "", false, "0000FF"},
        RecordCase{"LedgerNotFlushedStoreRefused",
                   false,
                   {kNoStore, kLedgerNotFlushed},
                   "",
                   false,
                   "000100"},
        RecordCase{"LedgerWriteFailsStoreRefused",
                   false,
                   {kNoStore, kLedgerShortWrite},
                   "",
                   false,
                   "0000FF"},
        RecordCase{"LedgerAloneSuffices", false, {kNoStore}, "", true, ""},
        RecordCase{"StoreAloneSuffices", false, {kNoLedger}, "", true, ""},
        RecordCase{"KxIniAloneSuffices", true, {kNoFolder}, "", true, ""},
        RecordCase{"TypedAddressNeedsTheLedger", false, {kNoLedger}, "ABCDEF", false, "ABCDEF"},
        RecordCase{"TypedAddressWithTheLedger", false, {kNoStore}, "ABCDEF", true, ""}),
    CaseName<RecordCase>);

// ------------------------------------------------ records read again at OK
// The ledger could not be read when the dialog opened; at OK it can, and it
// holds the address shown: nothing is sent, the next free one is proposed.
TEST_F(StandardUserTest, AProposalFoundGivenAtOkIsNotSent) {
  WriteIni(Ini("000100"));
  WriteLedger("2026-01-02 10:00:00 set 00-1F-19-000100 before unknown\r\n");
  pc.Fail({"ReadFile", "mac_ledger", 0, 1, ERROR_GEN_FAILURE});
  AttachDesk(kFirstDesk);
  OpenDialog();
  ASSERT_EQ(Item(kIdMacNew), "000100");
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  PressOk();
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }, 1));
  const kxp::MessageBoxRecord box = *pc.OpenMessageBox();
  EXPECT_EQ(box.owner_title, "MAC Address");
  EXPECT_NE(box.text.find("00-1F-19-000100 was given before"), std::string::npos) << box.text;
  EXPECT_TRUE(mac->Sets().empty());
  EXPECT_EQ(Item(kIdMacNew), "000101");
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  AssignProposal("000101");
  EXPECT_EQ(SetsOf(*mac), std::vector<std::string>{MacText(Given("000101"))});
}

// ------------------------------------------------ the counter outlives the dialog
TEST_F(StandardUserTest, TheNextConsoleInTheRunGetsTheNextAddressWithNoCounterSaved) {
  WriteIni(Ini("0000FF"));
  // The counter can be saved nowhere, and the ledger, though written, is
  // not read back: only the program's memory knows that 0000FF went out.
  pc.Fail(kNoStore);
  pc.Fail({"ReadFile", "mac_ledger", 0, -1, ERROR_GEN_FAILURE});
  AttachDesk(kFirstDesk);
  OpenDialog();
  AssignProposal("0000FF");
  ASSERT_TRUE(RunUntilItem(kIdMacNew, "000100"));
  ExitDialog();
  SwapDesk(kSecondDesk);
  PickSetMac();
  EXPECT_EQ(Item(kIdMacNew), "000100");
  AssignProposal("000100");
  EXPECT_FALSE(ReadStore().has_value());
}

}  // namespace
}  // namespace kxtest
