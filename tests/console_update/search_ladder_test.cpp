// Update Console's search for the desk: its identities in their order and
// time limits, the BOOT-jumper prompt when nothing answers, and a desk that
// is switched on while the language dialog is open.
#include "devices/scripted_peer.h"
#include "tests/console_update/update_fixture.h"

namespace {

using kxdev::DeskFirmware;
using kxdev::DeskRequest;
using kxdev::Fault;
using kxdev::Plan;
using kxtest::kBootProduct;
using kxtest::kBootVendor;
using kxtest::kDeskVendor;

struct Identity {
  uint16_t vendor, product;
};

const Identity kIdentities[] = {
    {kDeskVendor, 0x0003}, {kDeskVendor, 0x0001}, {0xFFFF, 0x0003}, {kBootVendor, kBootProduct}};

struct LadderCase {
  const char* name;
  const char* command_line;
  Identity desk;
  bool found;  // in application mode
};

void PrintTo(const LadderCase& c, std::ostream* os) {
  *os << c.name;
}

class LadderTest : public kxtest::UpdateConsoleTest,
                   public ::testing::WithParamInterface<LadderCase> {};

// Every identity after the desk's has a device of its own; only the desk's
// may be opened. The desk stops its update at the first erase: finding it and
// starting the application-mode update is what counts here.
TEST_P(LadderTest, FindsTheDeskUnderItsIdentityAndNothingElse) {
  const LadderCase& c = GetParam();
  auto desk =
      std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxtest::FastDesk());
  desk->AddPlan(Plan{2, Fault::kSilent, 0, {}});
  Attach(desk, c.desk.vendor, c.desk.product);
  std::vector<std::shared_ptr<kxdev::ScriptedPeer>> others;
  bool after_desk = false;
  for (const Identity& id : kIdentities) {
    const bool desk_identity = id.vendor == c.desk.vendor && id.product == c.desk.product;
    after_desk = after_desk || desk_identity;
    if (desk_identity || !after_desk || !c.found) continue;
    // A device under an identity that the ladder reaches only after the
    // desk's.
    others.push_back(std::make_shared<kxdev::ScriptedPeer>());
    Attach(others.back(), id.vendor, id.product);
  }
  StartProgram(c.command_line);
  RunUpdate();
  if (c.found) {
    ASSERT_TRUE(RunUntilText("...ERROR..."));
    const std::vector<DeskRequest> requests = desk->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2], (DeskRequest{DeskRequest::kErase, 0, 0}));
    EXPECT_FALSE(Showed("ZANTIKO not found"));
    for (auto& other : others) EXPECT_EQ(other->Connections(), 0);
  } else {
    ASSERT_TRUE(RunUntilText("Switch off, put BOOT-Jumper, switch on, [ENTER] continue..."));
    EXPECT_EQ(desk->Connections(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LadderTest,
    ::testing::Values(LadderCase{"DeskFirstIdentityServiceMode", "ST", {kDeskVendor, 0x0003}, true},
                      LadderCase{"ProductOneInServiceMode", "ST", {kDeskVendor, 0x0001}, true},
                      LadderCase{"ProductOneNotSearchedNormally", "", {kDeskVendor, 0x0001}, false},
                      LadderCase{"ThirdIdentityServiceMode", "ST", {0xFFFF, 0x0003}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoDeskCase {
  const char* name;
  const char* command_line;
  double seconds;  // from the connecting line to the not-found line
};

void PrintTo(const NoDeskCase& c, std::ostream* os) {
  *os << c.name;
}

class NoDeskTest : public kxtest::UpdateConsoleTest,
                   public ::testing::WithParamInterface<NoDeskCase> {};

TEST_P(NoDeskTest, NotFoundAndBootPromptAfterTheLadderThenTheBootSearch) {
  StartProgram(GetParam().command_line);
  RunUpdate();
  ASSERT_TRUE(RunUntilText("Switch off, put BOOT-Jumper, switch on, [ENTER] continue..."));
  const uint64_t connecting = FirstShown("Connecting to ZANTIKO...");
  const uint64_t not_found = FirstShown("ZANTIKO not found");
  ASSERT_NE(not_found, UINT64_MAX);
  EXPECT_NEAR((not_found - connecting) / 1e6, GetParam().seconds, 0.01);
  EXPECT_GE(not_found - connecting, static_cast<uint64_t>(GetParam().seconds * 1e6));
  EXPECT_FALSE(Showed("-----Boot Update-----"));

  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(RunUntilText("Push [ENTER] on PC-Keyboard to continue"));
  const uint64_t boot = FirstShown("-----Boot Update-----");
  ASSERT_NE(boot, UINT64_MAX);
  // The boot device's step searches 5 s, then the not-found line again.
  EXPECT_NEAR((FirstShown("Push [ENTER] on PC-Keyboard to continue") - boot) / 1e6, 5.0, 0.01);
  const std::vector<std::string> rows = kxop::ReadScreen(pc);
  int not_found_lines = 0;
  for (const std::string& row : rows) not_found_lines += row.rfind("ZANTIKO not found", 0) == 0;
  EXPECT_EQ(not_found_lines, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, NoDeskTest,
                         ::testing::Values(NoDeskCase{"Normal", "", 7.0},
                                           NoDeskCase{"Service", "ST", 9.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The search starts only after the dialog: a desk switched on meanwhile is
// found at once.
using SearchTest = kxtest::UpdateConsoleTest;

TEST_F(SearchTest, DeskSwitchedOnWhileTheDialogIsOpenIsFound) {
  StartProgram();
  auto desk =
      std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxtest::FastDesk());
  desk->AddPlan(Plan{2, Fault::kSilent, 0, {}});
  OpenUpdate();
  Attach(desk, kDeskVendor, 0x0003, pc.Now() + 2'000'000);
  pc.AdvanceTime(3'000'000);
  EXPECT_EQ(desk->Connections(), 0);
  ConfirmLanguages();
  ASSERT_TRUE(RunUntilText("...ERROR..."));
  EXPECT_EQ(desk->Connections(), 1);
  EXPECT_LT(FirstShown("Begin...") - FirstShown("Connecting to ZANTIKO..."), 10'000u);
  EXPECT_FALSE(Showed("ZANTIKO not found"));
}

}  // namespace
