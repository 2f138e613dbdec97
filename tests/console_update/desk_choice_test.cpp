// Several desks under the identity searched: the list, the operator's digit,
// the right arrow and a desk that another program holds. Nothing reaches any
// desk before the choice, and only the chosen one is touched.
#include <string>
#include <vector>

#include "devices/desk/boot_program.h"
#include "devices/desk/vinculum_service.h"
#include "tests/console_update/update_fixture.h"

namespace {

using kxdev::BootProgram;
using kxdev::DeskFirmware;
using kxtest::kBootProduct;
using kxtest::kBootVendor;
using kxtest::kDeskVendor;

// The tests wait for this text before they check the list or press a key, so a digit is never sent
// before the program has asked for one.
constexpr char kChoosePrompt[] =
    "Press the number of the desk to use, or the right arrow to cancel.";
// Also serves as the sign that a search ended without a desk, since the program shows this prompt
// next.
constexpr char kBootPrompt[] = "Switch off, put BOOT-Jumper, switch on, [ENTER] continue...";

// Turns the tests' 0-based index into the 1-based digit the operator sees: index 0 gives
// "SIM0001", index 2 gives "SIM0003".
std::string Serial(int index) {
  return "SIM000" + std::to_string(index + 1);
}

class DeskChoiceTest : public kxtest::UpdateConsoleTest {
 protected:
  // The options go straight to the base fixture, so a derived fixture can choose another PC setup,
  // such as its language, before the test body runs.
  explicit DeskChoiceTest(const kxp::PcOptions& options = kxp::PcOptions())
      : UpdateConsoleTest(options) {}
  // Desk `index` (0-based) as the driver shows it: instance "SIM000<n>".
  void AttachDesk(int index, uint16_t vendor, uint16_t product,
                  std::shared_ptr<kxdev::Device> device, bool held = false, uint64_t plug_at = 0) {
    kxp::UsbAttachment attachment;
    attachment.vendor = vendor;
    attachment.product = product;
    attachment.instance = Serial(index);
    attachment.held_by_another_program = held;
    attachment.plug_at = plug_at;
    paths_.push_back(kxp::AttachUsbDevice(attachment, std::move(device)));
  }
  // Call with 0, 1, 2 in order: desks_ is indexed by the order of the calls, and the tests take
  // desks_[i] to be the desk listed as number i + 1. Each desk gets its own flash memory, all
  // loaded with the same old firmware, so a change in one cannot show in another.
  std::shared_ptr<DeskFirmware> AddAppDesk(int index, bool held = false) {
    auto desk =
        std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxtest::FastDesk());
    desk->Flash()->Load(kxtest::OldFirmware());
    AttachDesk(index, kDeskVendor, 0x0003, desk, held);
    desks_.push_back(desk);
    return desk;
  }
  // Product 0x0003 at index 1 gives an id ending in "&PID_0003\SIM0002". The hex digits are upper
  // case and padded to four, and the text has to match the screen and the log exactly.
  static std::string Instance(uint16_t vendor, uint16_t product, int index) {
    char id[64];
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X\\%s", vendor, product,
                  Serial(index).c_str());
    return id;
  }
  // The list as the terminal shows it.
  void ExpectList(int count, uint16_t vendor, uint16_t product) {
    // Row i carries the number i + 1, the same digit the operator presses, followed by the
    // instance id. A count of 2 expects rows "  1  " and "  2  ".
    EXPECT_TRUE(Showed(std::to_string(count) + " ZANTIKO desks are connected:"));
    for (int i = 0; i < count; ++i)
      EXPECT_TRUE(Showed("  " + std::to_string(i + 1) + "  " + Instance(vendor, product, i))) << i;
    EXPECT_TRUE(Showed(kChoosePrompt));
  }
  // A key the program does not take: pressed, given 1 s, released.
  void TapIgnoredKey(int vk) {
    // The condition is never true, so RunUntil can end only by its time limit. The key stays down
    // for that time, which gives the program the chance to act on it wrongly.
    pc.KeyDown(vk);
    pc.RunUntil([&] { return false; }, 1);
    pc.KeyUp(vk);
    pc.RunUntilWaiting();
  }
  // Filled by AttachDesk in the order of attachment; the boot mode test needs the paths to plug
  // its desks in later.
  std::vector<std::string> paths_;
  // Holds only the desks made by AddAppDesk, and shares them with the simulated PC so their state
  // can be read after the update.
  std::vector<std::shared_ptr<DeskFirmware>> desks_;
};

// The list may stay up for minutes: between its looks at the keys the
// program sleeps (a key wait that spins keeps a core busy), and a press
// still chooses.
TEST_F(DeskChoiceTest, TheListSleepsBetweenLooksAtTheKeys) {
  AddAppDesk(0);
  AddAppDesk(1);
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText(kChoosePrompt));
  const uint64_t start = pc.Now();
  pc.RunUntilWaiting();
  ASSERT_FALSE(pc.Ended());
  // The clock counts simulated microseconds, so the program must have let at least one second pass
  // while it waited with no key pressed.
  EXPECT_GE(pc.Now() - start, 1'000'000u);
  ASSERT_TRUE(pc.PressKey('2'));
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  EXPECT_TRUE(desks_[1]->Finished());
  EXPECT_EQ(desks_[0]->Connections(), 0);
}

// One row of the table: in "ThreeMiddle", three desks are attached and index 1 is chosen, which
// means pressing '2'.
struct ChoiceCase {
  const char* name;
  int desks;
  int chosen;  // 0-based
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class UpdateChoiceTest : public DeskChoiceTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(UpdateChoiceTest, OnlyTheChosenDeskIsUpdated) {
  const ChoiceCase& c = GetParam();
  for (int i = 0; i < c.desks; ++i) AddAppDesk(i);
  const std::vector<uint8_t> old_flash = desks_[0]->Flash()->Contents();
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText(kChoosePrompt));
  ExpectList(c.desks, kDeskVendor, 0x0003);
  // The operator takes longer than the search's 5 s: the choice has no time
  // limit, and nothing has gone to any desk meanwhile.
  pc.AdvanceTime(20'000'000);
  pc.RunUntilWaiting();
  for (const auto& desk : desks_) {
    EXPECT_EQ(desk->Connections(), 0);
    EXPECT_TRUE(desk->Requests().empty());
  }
  EXPECT_EQ(LogLines(), std::vector<std::string>());
  ASSERT_TRUE(pc.PressKey('1' + c.chosen));
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  for (int i = 0; i < c.desks; ++i) {
    if (i == c.chosen) {
      EXPECT_TRUE(desks_[i]->Finished());
      EXPECT_NE(desks_[i]->Flash()->Contents(), old_flash);
    } else {
      EXPECT_EQ(desks_[i]->Connections(), 0) << i;
      EXPECT_EQ(desks_[i]->Flash()->Contents(), old_flash) << i;
    }
  }
  // The chosen desk's instance id is the step line right after the
  // command's header: a reader of the log finds it under the command.
  ASSERT_GE(LogLines().size(), 2u);
  EXPECT_EQ(LogLines()[0], "-----User Update-----");
  EXPECT_EQ(LogLines()[1], "Desk " + Instance(kDeskVendor, 0x0003, c.chosen));
  EXPECT_FALSE(Showed("ZANTIKO not found"));
}

// The rows cover the first, the last and a middle position, so a choice that always took one end
// of the list would fail.
INSTANTIATE_TEST_SUITE_P(Table, UpdateChoiceTest,
                         ::testing::Values(ChoiceCase{"TwoFirst", 2, 0},
                                           ChoiceCase{"TwoSecond", 2, 1},
                                           ChoiceCase{"ThreeThird", 3, 2},
                                           ChoiceCase{"ThreeMiddle", 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeskChoiceTest, OneDeskIsUsedWithoutAList) {
  auto desk = AddAppDesk(0);
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  EXPECT_FALSE(Showed(kChoosePrompt));
  for (const std::string& line : Lines())
    EXPECT_EQ(line.find("desks are connected"), std::string::npos);
  // rfind with position 0 matches only at the start of the line, so this rejects lines that begin
  // with "Desk " and allows the word elsewhere.
  for (const std::string& line : LogLines()) EXPECT_NE(line.rfind("Desk ", 0), 0u) << line;
  EXPECT_TRUE(desk->Finished());
}

TEST_F(DeskChoiceTest, DigitsBeyondTheListAreIgnored) {
  AddAppDesk(0);
  AddAppDesk(1);
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText(kChoosePrompt));
  // With two desks '3' is the first digit past the end, '0' lies below the first, and ENTER must
  // not pick a default. The braces make the characters int, since the list's elements need one
  // common type.
  for (int key : {int{'3'}, int{'9'}, int{'0'}, VK_RETURN}) TapIgnoredKey(key);
  EXPECT_EQ(desks_[0]->Connections() + desks_[1]->Connections(), 0);
  EXPECT_FALSE(Showed("ZANTIKO not found"));
  ASSERT_TRUE(pc.PressKey('2'));
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  EXPECT_TRUE(desks_[1]->Finished());
  EXPECT_EQ(desks_[0]->Connections(), 0);
}

TEST_F(DeskChoiceTest, RightArrowEndsAsNotFound) {
  AddAppDesk(0);
  AddAppDesk(1);
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText(kChoosePrompt));
  ASSERT_TRUE(pc.PressKey(VK_RIGHT));
  // Update Console goes on as when no desk answers: the BOOT-jumper prompt.
  ASSERT_TRUE(RunUntilText(kBootPrompt));
  EXPECT_TRUE(Showed("ZANTIKO not found"));
  for (const auto& desk : desks_) EXPECT_EQ(desk->Connections(), 0);
  for (const std::string& line : LogLines()) EXPECT_NE(line.rfind("Desk ", 0), 0u) << line;
}

// A right arrow that is already held when the list comes up (the "no" of a
// prompt before, a key leant on) is not the list's cancel: the list stays
// up while it is held, and only a press after its release counts.
TEST_F(DeskChoiceTest, ARightArrowHeldWhenTheListComesUpDoesNotCancelIt) {
  AddAppDesk(0);
  AddAppDesk(1);
  StartProgram();
  OpenUpdate();
  // Down before the program has looked at a key since the dialog.
  pc.KeyDown(VK_RIGHT);
  ConfirmLanguages();
  ASSERT_TRUE(RunUntilText(kChoosePrompt));
  pc.RunUntil([&] { return false; }, 2);
  ASSERT_FALSE(pc.Ended());
  EXPECT_FALSE(Showed("ZANTIKO not found"));
  EXPECT_FALSE(Showed(kBootPrompt));
  pc.KeyUp(VK_RIGHT);
  pc.RunUntilWaiting();
  EXPECT_FALSE(Showed("ZANTIKO not found"));
  ASSERT_TRUE(pc.PressKey('2'));
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  EXPECT_TRUE(desks_[1]->Finished());
  EXPECT_EQ(desks_[0]->Connections(), 0);
}

// Held and released, the right arrow pressed again cancels as it always does.
TEST_F(DeskChoiceTest, ARightArrowPressedAfterTheHeldOneIsReleasedCancels) {
  AddAppDesk(0);
  AddAppDesk(1);
  StartProgram();
  OpenUpdate();
  // Down before the program has looked at a key since the dialog.
  pc.KeyDown(VK_RIGHT);
  ConfirmLanguages();
  ASSERT_TRUE(RunUntilText(kChoosePrompt));
  pc.RunUntil([&] { return false; }, 1);
  pc.KeyUp(VK_RIGHT);
  pc.RunUntilWaiting();
  EXPECT_FALSE(Showed("ZANTIKO not found"));
  ASSERT_TRUE(pc.PressKey(VK_RIGHT));
  ASSERT_TRUE(RunUntilText(kBootPrompt));
  EXPECT_TRUE(Showed("ZANTIKO not found"));
  for (const auto& desk : desks_) EXPECT_EQ(desk->Connections(), 0);
}

TEST_F(DeskChoiceTest, ADeskInUseIsNamedAndTheOthersAreStillOffered) {
  AddAppDesk(0, /*held=*/true);
  AddAppDesk(1);
  AddAppDesk(2);
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText(kChoosePrompt));
  ExpectList(3, kDeskVendor, 0x0003);
  ASSERT_TRUE(pc.PressKey('1'));
  const std::string in_use =
      "  1  " + Instance(kDeskVendor, 0x0003, 0) + "  in use by another program?";
  ASSERT_TRUE(RunUntilText(in_use));
  EXPECT_FALSE(Showed("CreateFile"));
  // Its digit is not taken again; another one is.
  TapIgnoredKey('1');
  EXPECT_EQ(desks_[1]->Connections() + desks_[2]->Connections(), 0);
  ASSERT_TRUE(pc.PressKey('3'));
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  EXPECT_TRUE(desks_[2]->Finished());
  EXPECT_EQ(desks_[1]->Connections(), 0);
  ASSERT_GE(LogLines().size(), 2u);
  EXPECT_EQ(LogLines()[0], "-----User Update-----");
  EXPECT_EQ(LogLines()[1], "Desk " + Instance(kDeskVendor, 0x0003, 2));
}

TEST_F(DeskChoiceTest, WhenEveryListedDeskIsInUseTheSearchEndsAsNotFound) {
  AddAppDesk(0, true);
  AddAppDesk(1, true);
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText(kChoosePrompt));
  // The first press leaves desk 1 still on offer; the second uses up the list, and the search must
  // then end without the right arrow.
  ASSERT_TRUE(pc.PressKey('2'));
  ASSERT_TRUE(pc.PressKey('1'));
  ASSERT_TRUE(RunUntilText(kBootPrompt)) << kxop::ScreenText(pc);
  EXPECT_TRUE(Showed("  2  " + Instance(kDeskVendor, 0x0003, 1) + "  in use by another program?"));
  EXPECT_TRUE(Showed("  1  " + Instance(kDeskVendor, 0x0003, 0) + "  in use by another program?"));
  EXPECT_TRUE(Showed("ZANTIKO not found"));
}

kxp::PcOptions Spanish() {
  kxp::PcOptions options;
  options.language = 0x0c0a;
  return options;
}

class SpanishDeskChoiceTest : public DeskChoiceTest {
 protected:
  SpanishDeskChoiceTest() : DeskChoiceTest(Spanish()) {}
};

TEST_F(SpanishDeskChoiceTest, ListPromptAndInUseInSpanish) {
  AddAppDesk(0, true);
  AddAppDesk(1);
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("Hay 2 mesas ZANTIKO conectadas:"));
  // \xA3 is the accented u of the console's OEM code page. The letter after it is not a hex digit,
  // so the literal needs no split.
  EXPECT_TRUE(
      Showed("Pulse el n\xA3mero de la mesa que desea usar, o la flecha derecha para cancelar."));
  ASSERT_TRUE(pc.PressKey('1'));
  // The literal is split after \xA8, the inverted question mark, because a hex escape takes in
  // every hex digit that follows: the "e" of "en" would become part of it.
  ASSERT_TRUE(RunUntilText("  1  " + Instance(kDeskVendor, 0x0003, 0) +
                           "  \xA8"
                           "en uso por otro programa?"));
  ASSERT_TRUE(pc.PressKey(VK_RIGHT));
  ASSERT_TRUE(RunUntilText("ZANTIKO no conectad@"));
}

// Two desks with their BOOT jumpers set: the boot program's search lists
// them, and only the chosen one is programmed.
TEST_F(DeskChoiceTest, BootModeChoosesBeforeAnythingIsSent) {
  std::vector<std::shared_ptr<BootProgram>> boots;
  for (int i = 0; i < 2; ++i) {
    boots.push_back(std::make_shared<BootProgram>(std::make_shared<kxdev::FlashMemory>(),
                                                  kxdev::BootConfig(), kxtest::FastBoot()));
    boots.back()->Flash()->Load(kxtest::OldFirmware());
    AttachDesk(i, kBootVendor, kBootProduct, boots.back(), false, UINT64_MAX);
  }
  const std::vector<uint8_t> old_flash = boots[0]->Flash()->Contents();
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText(kBootPrompt));
  for (const std::string& path : paths_) kxp::PlugUsbDevice(path, pc.Now());
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(RunUntilText(kChoosePrompt));
  ExpectList(2, kBootVendor, kBootProduct);
  EXPECT_EQ(boots[0]->Connections() + boots[1]->Connections(), 0);
  ASSERT_TRUE(pc.PressKey('2'));
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated")) << kxop::ScreenText(pc);
  EXPECT_TRUE(boots[1]->Finished());
  EXPECT_EQ(boots[0]->Connections(), 0);
  EXPECT_EQ(boots[0]->Flash()->Contents(), old_flash);
  EXPECT_NE(boots[1]->Flash()->Contents(), old_flash);
  bool logged = false;
  for (const std::string& line : LogLines())
    logged = logged || line == "Desk " + Instance(kBootVendor, kBootProduct, 1);
  EXPECT_TRUE(logged);
  // Under the boot update's header, not before it.
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "-----Boot Update-----");
  EXPECT_EQ(lines[1], "Desk " + Instance(kBootVendor, kBootProduct, 1));
}

// A command that connects along the command ladder (Update Vinculum by
// cable): the header opens its part of the log and the chosen desk's line
// follows it, before any traffic.
TEST_F(DeskChoiceTest, TheChosenDeskIsLoggedAfterTheCommandHeader) {
  std::vector<std::shared_ptr<kxdev::VinculumService>> vinculums;
  for (int i = 0; i < 2; ++i) {
    auto desk =
        std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxtest::FastDesk());
    vinculums.push_back(kxdev::AddVinculumService(*desk, kxdev::InstantVinculumTiming()));
    AttachDesk(i, kDeskVendor, 0x0003, desk);
    desks_.push_back(desk);
  }
  StartProgram();
  ASSERT_TRUE(pc.PickMenu(103));
  ASSERT_TRUE(RunUntilText(kChoosePrompt));
  ASSERT_TRUE(pc.PressKey('2'));
  ASSERT_TRUE(RunUntilText("Push [ENTER] on PC-Keyboard to continue"));
  EXPECT_TRUE(vinculums[1]->Finished());
  EXPECT_EQ(desks_[0]->Connections(), 0);
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "-----Vinculum Update-----");
  EXPECT_EQ(lines[1], "Desk " + Instance(kDeskVendor, 0x0003, 1));
  EXPECT_EQ(lines[2].rfind("Time:", 0), 0u) << lines[2];
}

}  // namespace
