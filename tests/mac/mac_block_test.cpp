// Set MAC Address with the station's MAC block (mac_block.txt in
// C:\ProgramData\Kxsfupdt): the proposal stays inside the block, a used-up block sends
// nothing, an address typed outside it is asked about, few addresses left
// are told once per opening, and a block file that cannot be read refuses
// every address.
#include <string>
#include <vector>

#include "mac/mac_store.h"
#include "tests/mac/mac_fixture.h"

namespace kxtest {
namespace {

const kxdev::MacAddress kDeskAddress = {0x00, 0x1F, 0x19, 0x12, 0x34, 0x56};
constexpr uint64_t kRequestMicros = 200'000;
const char kBlockFile[] = "C:\\ProgramData\\Kxsfupdt\\mac_block.txt";

// ------------------------------------------------ the file's form
struct FormCase {
  const char* name;
  std::string text;
  bool block;
  uint32_t first, last;
};

class MacBlockFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(MacBlockFormTest, ReadsOneLineOfTwoSixDigitAddresses) {
  const FormCase& c = GetParam();
  uint32_t first = 0xDEAD;
  uint32_t last = 0xBEEF;
  ASSERT_EQ(ParseMacBlock(c.text.data(), c.text.size(), &first, &last), c.block) << c.text;
  if (!c.block) return;
  EXPECT_EQ(first, c.first);
  EXPECT_EQ(last, c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MacBlockFormTest,
    ::testing::Values(FormCase{"Plain", "100000-17FFFF", true, 0x100000, 0x17FFFF},
                      FormCase{"CrLfLowerCase", "100000-17ffff\r\n", true, 0x100000, 0x17FFFF},
                      FormCase{"ByteOrderMarkAndBlanks", "\xEF\xBB\xBF  A00000-A0FFFF \t\n", true,
                               0xA00000, 0xA0FFFF},
                      FormCase{"OneAddress", "123456-123456", true, 0x123456, 0x123456},
                      FormCase{"WholeRange", "000000-FFFFFF", true, 0, 0xFFFFFF},
                      FormCase{"Empty", "", false, 0, 0},
                      FormCase{"OnlyOne", "100000", false, 0, 0},
                      FormCase{"FiveDigits", "100000-17FFF", false, 0, 0},
                      FormCase{"SevenDigits", "100000-17FFFF0", false, 0, 0},
                      FormCase{"FirstAboveLast", "17FFFF-100000", false, 0, 0},
                      FormCase{"NotHex", "10000G-17FFFF", false, 0, 0},
                      FormCase{"NoDash", "100000 17FFFF", false, 0, 0},
                      FormCase{"TwoLines", "100000-17FFFF\r\n200000-27FFFF\r\n", false, 0, 0},
                      FormCase{"FullAddresses", "00-1F-19-100000-00-1F-19-17FFFF", false, 0, 0}),
    [](const ::testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------ the proposal
class MacBlockTest : public MacTest {
 protected:
  MacBlockTest() : MacTest(Administrator()) {}
  // The box now open, once it is.
  kxp::MessageBoxRecord WaitForBox() {
    EXPECT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }, 2));
    return pc.OpenMessageBox().value_or(kxp::MessageBoxRecord());
  }
};

struct ProposalCase {
  const char* name;
  std::string block;  // "": no block file
  std::string ini;    // the counter in kx.ini
  std::string ledger;
  std::string proposal;  // item 204 when the dialog has opened
  std::string box;       // the start of the box it shows then; "": none
};

class MacBlockProposalTest : public MacBlockTest,
                             public ::testing::WithParamInterface<ProposalCase> {};

TEST_P(MacBlockProposalTest, StaysInsideTheBlock) {
  const ProposalCase& c = GetParam();
  if (!c.block.empty()) WriteBlock(c.block);
  WriteIni(Ini(c.ini));
  if (!c.ledger.empty()) WriteLedger(c.ledger);
  AttachDesk(kDeskAddress);
  OpenDialog();
  EXPECT_EQ(Item(kIdMacNew), c.proposal);
  RunFor(2 * kRequestMicros);
  if (c.box.empty()) {
    EXPECT_TRUE(pc.MessageBoxes().empty()) << pc.MessageBoxes().front().text;
    return;
  }
  const kxp::MessageBoxRecord box = WaitForBox();
  EXPECT_EQ(box.text.substr(0, c.box.size()), c.box) << box.text;
  EXPECT_EQ(box.owner_title, "MAC Address");
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  // Once per opening: the reports that follow bring no second box.
  RunFor(5 * kRequestMicros);
  EXPECT_EQ(pc.MessageBoxes().size(), 1u);
}

const char kLow[] = "Only ";
INSTANTIATE_TEST_SUITE_P(
    Table, MacBlockProposalTest,
    ::testing::Values(
        ProposalCase{"NoBlockAsBefore", "", "000123", "", "000123", ""},
        ProposalCase{"BelowStartsAtTheFirst", "100000-17FFFF", "000123", "", "100000", ""},
        ProposalCase{"BelowSkipsTheGivenFirst", "100000-17FFFF", "000123",
                     "2027-01-02 10:00:00 set 00-1F-19-100000 before unknown\r\n", "100001", ""},
        ProposalCase{"Inside", "100000-17FFFF", "123456", "", "123456", ""},
        ProposalCase{"TheLastAddress", "100000-17FFFF", "17FFFF", "", "17FFFF",
                     "Only 1 addresses are left in this PC's MAC block 100000-17FFFF (the next "
                     "is 00-1F-19-17FFFF).\nAsk for a new block for this PC soon."},
        ProposalCase{"PastTheLastIsUsedUp", "100000-17FFFF", "180000", "", "",
                     "This PC's MAC block 100000-17FFFF is used up.\nNo address was sent."},
        ProposalCase{"GivenToTheEndIsUsedUp", "A00000-A00001", "A00000",
                     "2027-01-02 10:00:00 set 00-1F-19-A00000 before unknown\r\n"
                     "2027-01-02 10:00:09 set 00-1F-19-A00001 before unknown\r\n",
                     "", "This PC's MAC block A00000-A00001 is used up"},
        // 200 addresses: 1 % is 2. Three left tell nothing, two do.
        ProposalCase{"ThreeOf200Left", "100000-1000C7", "1000C5", "", "1000C5", ""},
        ProposalCase{"TwoOf200Left", "100000-1000C7", "1000C6", "", "1000C6",
                     "Only 2 addresses are left in this PC's MAC block 100000-1000C7"},
        ProposalCase{"MalformedRefuses", "100000-17FFF", "000123", "", "",
                     std::string("The MAC block in ") + kBlockFile + " cannot be read"}),
    [](const ::testing::TestParamInfo<ProposalCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------ the last address given, then nothing
TEST_F(MacBlockTest, AfterTheLastAddressOkSendsNothing) {
  WriteBlock("100000-1000FF\r\n");
  WriteIni(Ini("1000FF"));
  AttachDesk(kDeskAddress);
  OpenDialog();
  // One address of 256 left.
  EXPECT_EQ(WaitForBox().text.substr(0, 26), "Only 1 addresses are left ");
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  ASSERT_TRUE(RunUntilItem(kIdMacReportedFirst, "00-1F-19-"));
  ASSERT_EQ(Item(kIdMacNew), "1000FF");
  PressOk();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "1000FF"));
  ASSERT_TRUE(pc.RunUntil([&] { return Item(kIdMacNew).empty(); }, 2));
  kxp::MessageBoxRecord box = WaitForBox();
  EXPECT_EQ(box.text.substr(0, 39), "This PC's MAC block 100000-1000FF is us") << box.text;
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  // The counter moved past the block, so the next run is used up too.
  EXPECT_EQ(ReadIni(), Ini("100100"));
  // OK, with nothing and with a typed address, sends nothing.
  for (const std::string typed : {"", "100000", "200000"}) {
    ASSERT_TRUE(pc.TypeDialogText(kIdMacNew, typed));
    ASSERT_TRUE(pc.ClickDialogButton(IDOK));
    box = WaitForBox();
    EXPECT_EQ(box.text.substr(0, 38), "This PC's MAC block 100000-1000FF is u") << typed;
    EXPECT_EQ(box.caption, "MAC Address");
    ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  }
  RunFor(2 * kRequestMicros);
  EXPECT_EQ(WireSets().size(), 1u);
  EXPECT_EQ(LedgerEntries(), (std::vector<std::string>{"set 00-1F-19-1000FF before 00-1F-19-123456",
                                                       "confirmed 00-1F-19-1000FF"}));
}

// ------------------------------------------------ typed outside the block
struct OutsideCase {
  const char* name;
  std::string typed;
  int answer;
  bool sent;
};

class MacBlockOutsideTest : public MacBlockTest,
                            public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(MacBlockOutsideTest, AsksBeforeSendingAndNoIsTheDefault) {
  const OutsideCase& c = GetParam();
  WriteBlock("100000-17FFFF");
  WriteIni(Ini("100000"));
  AttachDesk(kDeskAddress);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedFirst, "00-1F-19-"));
  TypeAndOk(c.typed);
  const kxp::MessageBoxRecord box = WaitForBox();
  EXPECT_EQ(box.text, "00-1F-19-" + c.typed +
                          " is outside this PC's MAC block 100000-17FFFF.\nSend it anyway?");
  EXPECT_EQ(box.type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(box.type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  ASSERT_TRUE(pc.AnswerMessageBox(c.answer));
  RunFor(2 * kRequestMicros);
  std::vector<std::string> sets;
  for (const kxdev::MacAddress& a : mac->Sets()) sets.push_back(MacText(a));
  EXPECT_EQ(sets, c.sent ? std::vector<std::string>{MacText(Given(c.typed))}
                         : std::vector<std::string>{});
  EXPECT_EQ(ReadLedger().has_value(), c.sent);
  // The block's own proposal is not moved by an address given outside it.
  ExitDialog();
  PickSetMac();
  EXPECT_EQ(Item(kIdMacNew), "100000");
  RunFor(2 * kRequestMicros);
  EXPECT_EQ(pc.MessageBoxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, MacBlockOutsideTest,
                         ::testing::Values(OutsideCase{"AboveYes", "200000", IDYES, true},
                                           OutsideCase{"AboveNo", "200000", IDNO, false},
                                           OutsideCase{"JustAboveNo", "180000", IDNO, false},
                                           OutsideCase{"JustBelowYes", "0FFFFF", IDYES, true}),
                         [](const ::testing::TestParamInfo<OutsideCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(MacBlockTest, TypedInsideTheBlockIsNotAsked) {
  WriteBlock("100000-17FFFF");
  WriteIni(Ini("100000"));
  AttachDesk(kDeskAddress);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedFirst, "00-1F-19-"));
  TypeAndOk("17FFFF");
  RunFor(2 * kRequestMicros);
  EXPECT_TRUE(pc.MessageBoxes().empty());
  EXPECT_EQ(WireSets().size(), 1u);
}

// ------------------------------------------------ a block file that cannot be read
TEST_F(MacBlockTest, AMalformedBlockFileRefusesEveryAddress) {
  WriteBlock("100000-17FFFF-1");
  WriteIni(Ini("100000"));
  AttachDesk(kDeskAddress);
  OpenDialog();
  kxp::MessageBoxRecord box = WaitForBox();
  const std::string refusal = std::string("The MAC block in ") + kBlockFile +
                              " cannot be read: it must hold one line such as 100000-17FFFF";
  EXPECT_EQ(box.text.substr(0, refusal.size()), refusal) << box.text;
  EXPECT_EQ(box.caption, "Error");
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  EXPECT_EQ(Item(kIdMacNew), "");
  ASSERT_TRUE(pc.TypeDialogText(kIdMacNew, "100000"));
  ASSERT_TRUE(pc.ClickDialogButton(IDOK));
  box = WaitForBox();
  EXPECT_EQ(box.text.substr(0, refusal.size()), refusal) << box.text;
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  RunFor(2 * kRequestMicros);
  EXPECT_TRUE(WireSets().empty());
  EXPECT_FALSE(ReadLedger().has_value());
  EXPECT_EQ(ReadIni(), Ini("100000"));
}

// Mended while the dialog is open: the next OK reads it again.
TEST_F(MacBlockTest, AMendedBlockFileCountsAtTheNextOk) {
  WriteBlock("100000-17FFF");
  WriteIni(Ini("100000"));
  AttachDesk(kDeskAddress);
  OpenDialog();
  WaitForBox();
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  WriteBlock("100000-17FFFF");
  ASSERT_TRUE(RunUntilItem(kIdMacReportedFirst, "00-1F-19-"));
  TypeAndOk("100000");
  RunFor(2 * kRequestMicros);
  EXPECT_EQ(pc.MessageBoxes().size(), 1u);
  EXPECT_EQ(WireSets().size(), 1u);
  EXPECT_EQ(LedgerEntries(), (std::vector<std::string>{"set 00-1F-19-100000 before 00-1F-19-123456",
                                                       "confirmed 00-1F-19-100000"}));
}

// ------------------------------------------------ a Spanish-speaking PC
class MacBlockSpanishTest : public MacTest {
 protected:
  static kxp::PcOptions Spanish() {
    kxp::PcOptions options = Administrator();
    options.language = 0x0c0a;
    return options;
  }
  MacBlockSpanishTest() : MacTest(Spanish()) {}
};

TEST_F(MacBlockSpanishTest, TheBoxesSpeakSpanish) {
  WriteBlock("100000-17FFFF");
  WriteIni(Ini("180000"));
  AttachDesk(kDeskAddress);
  OpenDialog();
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value(); }, 2));
  EXPECT_EQ(pc.OpenMessageBox()->text,
            "El bloque MAC de este PC 100000-17FFFF esta agotado.\n"
            "No se ha enviado ninguna direccion. Pida un bloque nuevo para este PC.");
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
}

}  // namespace
}  // namespace kxtest
