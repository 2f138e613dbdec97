// Set MAC Address with two desks under one identity: the operator chooses
// before anything is sent, only the chosen desk gets the address, and the
// ledger's set line names it.
#include "platform/usb_control.h"
#include "tests/mac/mac_fixture.h"
#include "tests/support/program.h"
#include "tools/operator/screen.h"

namespace kxtest {
namespace {

// Each test attaches its simulated desks, starts the program, goes through the MAC menu command
// and then compares what the desks received with what the ledger holds. With two desks the run
// stops at the prompt, and the key pressed there decides whether the dialog opens on one desk or
// the command ends. With one desk the dialog opens directly and the ledger line carries no desk
// name. The desks must be attached before the program starts its command, as every test here does.
constexpr char kChoosePrompt[] =
    "Press the number of the desk to use, or the right arrow to cancel.";
const kxdev::MacAddress kFirstAddress = {0x00, 0x1F, 0x19, 0x12, 0x34, 0x56};
const kxdev::MacAddress kSecondAddress = {0x00, 0x1F, 0x19, 0x65, 0x43, 0x21};

class MacDeskChoiceTest : public MacTest {
 protected:
  MacDeskChoiceTest() : MacTest(StandardUser()) {}

  // A desk with the MAC service, as the driver shows it: "SIM000<n>".
  std::shared_ptr<kxdev::MacService> AddDesk(int number, const kxdev::MacAddress& address) {
    auto firmware = std::make_shared<kxdev::DeskFirmware>();
    auto service = kxdev::MacService::AddTo(*firmware, address, kxdev::MacPlan());
    kxp::UsbAttachment attachment;
    attachment.instance = "SIM000" + std::to_string(number);
    kxp::AttachUsbDevice(attachment, firmware);
    // Keeps every desk in the order added, so desks_[0] is SIM0001 even after the fixture's own
    // pointers have moved on to a later desk.
    desks_.push_back(firmware);
    // The fixture's OK waits on the last desk's requests: the one chosen.
    desk = firmware;
    mac = service;
    return service;
  }
  std::vector<std::shared_ptr<kxdev::DeskFirmware>> desks_;
};

TEST_F(MacDeskChoiceTest, TheChosenDeskGetsTheAddressAndTheLedgerNamesIt) {
  auto first = AddDesk(1, kFirstAddress);
  auto second = AddDesk(2, kSecondAddress);
  StartService();
  ASSERT_TRUE(pc.PickMenu(104));
  ASSERT_TRUE(RunUntilText(pc, kChoosePrompt));
  EXPECT_TRUE(kxop::ScreenContains(pc, "2 ZANTIKO desks are connected:"));
  EXPECT_TRUE(kxop::ScreenContains(pc, "  2  USB\\VID_1D2B&PID_0003\\SIM0002"));
  // No dialog and no request to either desk before the choice.
  EXPECT_FALSE(pc.OpenDialog().has_value());
  EXPECT_EQ(first->Requests() + second->Requests(), 0);
  // A link opened without a request would pass the check above, so connections are counted
  // separately.
  EXPECT_EQ(desks_[0]->Connections() + desks_[1]->Connections(), 0);
  ASSERT_TRUE(pc.PressKey('2'));
  ASSERT_TRUE(
      pc.RunUntil([&] { return pc.OpenDialog() == std::optional<std::string>("MacDialog"); }, 30))
      << kxop::ScreenText(pc);
  // 654321 is the second half of kSecondAddress; the first desk would report 123456, so this
  // proves which desk the dialog talks to.
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "654321"));
  // Read before OK, because a confirmed proposal is replaced by the next one.
  const std::string proposal = Item(kIdMacNew);
  PressOk();
  // The item changes only once a report confirms the address, so the ledger's "confirmed" line can
  // be expected below.
  ASSERT_TRUE(pc.RunUntil([&] { return Item(kIdMacNew) != proposal; }, 5));
  ASSERT_EQ(second->Sets().size(), 1u);
  EXPECT_EQ(MacText(second->Sets()[0]), MacText(Given(proposal)));
  EXPECT_TRUE(first->Sets().empty());
  EXPECT_EQ(first->Requests(), 0);
  EXPECT_EQ(desks_[0]->Connections(), 0);
  EXPECT_EQ(LedgerEntries(), (std::vector<std::string>{
                                 "set 00-1F-19-" + proposal +
                                     " before 00-1F-19-654321 desk USB\\VID_1D2B&PID_0003\\SIM0002",
                                 "confirmed 00-1F-19-" + proposal}));
  ExitDialog();
}

TEST_F(MacDeskChoiceTest, OneDeskKeepsTheLedgerLineAsItWas) {
  auto only = AddDesk(1, kFirstAddress);
  OpenDialog();
  ASSERT_TRUE(RunUntilItem(kIdMacReportedSecond, "123456"));
  const std::string proposal = Item(kIdMacNew);
  PressOk();
  ASSERT_TRUE(pc.RunUntil([&] { return Item(kIdMacNew) != proposal; }, 5));
  EXPECT_FALSE(Showed(kChoosePrompt));
  // The whole lines are compared, so a desk name appended to the set line would fail here.
  EXPECT_EQ(LedgerEntries(),
            (std::vector<std::string>{"set 00-1F-19-" + proposal + " before 00-1F-19-123456",
                                      "confirmed 00-1F-19-" + proposal}));
  ExitDialog();
}

TEST_F(MacDeskChoiceTest, RightArrowSendsNothingAndWritesNoLedger) {
  auto first = AddDesk(1, kFirstAddress);
  auto second = AddDesk(2, kSecondAddress);
  StartService();
  ASSERT_TRUE(pc.PickMenu(104));
  ASSERT_TRUE(RunUntilText(pc, kChoosePrompt));
  ASSERT_TRUE(pc.PressKey(VK_RIGHT));
  // Cancelling ends with the same text as having no desk attached.
  ASSERT_TRUE(RunUntilText(pc, "ZANTIKO not found"));
  ASSERT_TRUE(RunUntilText(pc, "Push [ENTER] on PC-Keyboard to continue"));
  EXPECT_FALSE(pc.OpenDialog().has_value());
  EXPECT_EQ(first->Requests() + second->Requests(), 0);
  // No value means that no ledger exists, which is stricter than an empty one.
  EXPECT_FALSE(ReadLedger().has_value());
}

}  // namespace
}  // namespace kxtest
