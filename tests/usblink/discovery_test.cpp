// Finding the desk: the search pass, its failures, and the connection ladder.
#include <cstdlib>

#include "platform/usb_control.h"
#include "shell/command_session.h"
#include "shell/failure_record.h"
#include "shell/window_state.h"
#include "shell/prompts.h"
#include "tests/usblink/link_fixture.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

// A peer without a script will do here, since these tests look at finding and opening the device
// and not at its answers. Every call makes a new peer, so attached devices share no state.
std::shared_ptr<kxdev::Device> Desk() {
  return std::make_shared<kxdev::ScriptedPeer>();
}

// The search compares the text of the path, so a path given here has to carry the identity itself;
// the two numbers alone do not make it match.
struct AttachedDevice {
  uint16_t vendor;
  uint16_t product;
  std::string path;  // "" for the driver's usual path
};

// The searched numbers are int, wider than the attached ones, so that a case can pass -1 or a
// value with bits above the low sixteen.
struct SearchCase {
  const char* name;
  std::vector<AttachedDevice> devices;
  int vendor;
  int product;
  int opened;  // index of the device whose pipes end up open, -1: none
};

void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

// Products from 0x0100 upwards match neither identity searched for in the table, so these devices
// just take up interface indexes ahead of the desk.
std::vector<AttachedDevice> Others(int count) {
  std::vector<AttachedDevice> devices;
  for (int i = 0; i < count; ++i)
    devices.push_back({0x1D2B, static_cast<uint16_t>(0x0100 + i), ""});
  return devices;
}

std::vector<AttachedDevice> With(std::vector<AttachedDevice> devices, AttachedDevice last) {
  devices.push_back(last);
  return devices;
}

// The identity at the front matches the desk's, so the length is the one reason left for the
// search to pass this path over.
const std::string kLongPath = "\\\\?\\usb#vid_1d2b&pid_0003#" + std::string(600, 'x') +
                              "#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}";

class SearchTest : public LinkTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, OpensTheRightDevice) {
  const SearchCase& c = GetParam();
  std::vector<std::string> paths;
  // Devices are attached in table order, which is also the order of their interface indexes; the
  // expected index relies on that.
  for (const AttachedDevice& d : c.devices)
    paths.push_back(Attach(Desk(), d.vendor, d.product, d.path));
  SearchPass(c.vendor, c.product);
  EXPECT_EQ(LinkOpen(), c.opened >= 0);
  EXPECT_EQ(g_read_pipe != INVALID_HANDLE_VALUE, c.opened >= 0);
  // The devices not chosen are checked too. With an expected index of -1 the comparison is false
  // for all of them, so every pipe must be closed.
  for (size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(kxp::UsbPipesOpen(paths[i]), static_cast<int>(i) == c.opened) << "device " << i;
  EXPECT_EQ(Screen(), "");  // a pass without a match is silent
  // Index 30 is the 31st interface, the last one a pass may ask for, however many devices are
  // attached.
  EXPECT_LE(kxp::HighestInterfaceIndexAsked(), 30);
}

// The numbers are cut to sixteen bits before the comparison: -1 becomes 0xFFFF, 0x71D2B becomes
// 0x1D2B and 0x10003 becomes 3. Others(30) puts the desk at index 30, where it is still found;
// Others(31) puts it at 31, out of reach. An overlong path is passed over without ending the pass,
// so a good desk behind it is opened.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchTest,
    ::testing::Values(
        SearchCase{"TheDesk", {{0x1D2B, 3, ""}}, 0x1D2B, 3, 0},
        SearchCase{"ServiceIdentity", {{0x1D2B, 3, ""}, {0x1D2B, 1, ""}}, 0x1D2B, 1, 1},
        SearchCase{"MinusOneIsFfff", {{0x1D2B, 3, ""}, {0xFFFF, 3, ""}}, -1, 3, 1},
        SearchCase{"MinusOneMatchesNothingElse", {{0x1D2B, 3, ""}}, -1, 3, -1},
        SearchCase{"LowSixteenBitsOnly", {{0x1D2B, 3, ""}}, 0x71D2B, 0x10003, 0},
        SearchCase{
            "CaseSensitive",
            {{0x1D2B, 3, "\\\\?\\USB#VID_1D2B&PID_0003#1#{00873FDF-61A8-11D1-AA5E-00C04FB1728B}"}},
            0x1D2B,
            3,
            -1},
        SearchCase{"ThirtyFirstInterface", With(Others(30), {0x1D2B, 3, ""}), 0x1D2B, 3, 30},
        SearchCase{"ThirtySecondNeverExamined", With(Others(31), {0x1D2B, 3, ""}), 0x1D2B, 3, -1},
        SearchCase{"PathTooLongIsNoMatch", {{0x1D2B, 3, kLongPath}}, 0x1D2B, 3, -1},
        SearchCase{
            "PathTooLongPassedOver", {{0x1D2B, 3, kLongPath}, {0x1D2B, 3, ""}}, 0x1D2B, 3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Two desks under the identity: the pass opens neither and lists both, in
// the order of their interfaces, for the operator to choose (the choice
// itself: tests/console_update/desk_choice_test.cpp).
struct ListCase {
  const char* name;
  const char* fail_api;  // the instance-id query fails: the id from the path
  std::vector<std::string> instances;
};

// The two cases differ in where the instance id comes from, and the list must come out the same.
class ListTest : public LinkTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListTest, SeveralDesksAreListedAndNoneIsOpened) {
  kxp::UsbAttachment first, second, other;
  first.instance = "SIM0001";
  second.instance = "5&1a2b3c4d&0&2";
  // This device sits between the two desks in interface order and has a different product number.
  // It must not appear in the list or shift the second desk's index.
  other.product = 0x0001;
  other.instance = "SIM0009";
  const std::string first_path = kxp::AttachUsbDevice(first, Desk());
  kxp::AttachUsbDevice(other, Desk());
  const std::string second_path = kxp::AttachUsbDevice(second, Desk());
  // An empty name means that no failure is set for this case.
  if (*GetParam().fail_api) pc.Fail({GetParam().fail_api, "", 0, -1, ERROR_GEN_FAILURE});
  // A null result means that no step failed, not that a desk is open. With several desks found,
  // the caller has to look at the listed count as well.
  EXPECT_EQ(UsbOpen(0x1D2B, 3), nullptr);
  EXPECT_FALSE(LinkOpen());
  EXPECT_FALSE(kxp::UsbPipesOpen(first_path));
  EXPECT_FALSE(kxp::UsbPipesOpen(second_path));
  ASSERT_EQ(UsbListedCount(), 2);
  EXPECT_EQ(std::string(UsbListedInstance(0)), GetParam().instances[0]);
  EXPECT_EQ(std::string(UsbListedInstance(1)), GetParam().instances[1]);
  // One past the end gives an empty string and no null pointer, so the result can be printed as it
  // is.
  EXPECT_STREQ(UsbListedInstance(2), "");
  // Indexes outside the list are refused on both sides, and the list stays usable for the valid
  // choice that follows.
  EXPECT_FALSE(UsbOpenListed(2));
  EXPECT_FALSE(UsbOpenListed(-1));
  ASSERT_TRUE(UsbOpenListed(1));
  EXPECT_TRUE(LinkOpen());
  EXPECT_TRUE(kxp::UsbPipesOpen(second_path));
  EXPECT_FALSE(kxp::UsbPipesOpen(first_path));
  EXPECT_EQ(Screen(), "");
}

// The attached id "5&1a2b3c4d&0&2" is in lower case, but both sources must list it in upper case,
// with backslashes between the parts. The operator thus sees the same text whichever way it was
// obtained.
INSTANTIATE_TEST_SUITE_P(Table, ListTest,
                         ::testing::Values(ListCase{"FromTheDeviceSetUp",
                                                    "",
                                                    {"USB\\VID_1D2B&PID_0003\\SIM0001",
                                                     "USB\\VID_1D2B&PID_0003\\5&1A2B3C4D&0&2"}},
                                           ListCase{"FromTheDevicePath",
                                                    "SetupDiGetDeviceInstanceIdA",
                                                    {"USB\\VID_1D2B&PID_0003\\SIM0001",
                                                     "USB\\VID_1D2B&PID_0003\\5&1A2B3C4D&0&2"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, AListedDeskHeldByAnotherProgramDoesNotOpen) {
  kxp::UsbAttachment held, free_desk;
  held.instance = "A";
  held.held_by_another_program = true;
  free_desk.instance = "B";
  const std::string held_path = kxp::AttachUsbDevice(held, Desk());
  const std::string free_path = kxp::AttachUsbDevice(free_desk, Desk());
  // Discovery opens neither of two desks, so the one that is held causes no error yet. It shows up
  // when that desk is chosen.
  EXPECT_EQ(UsbOpen(0x1D2B, 3), nullptr);
  ASSERT_EQ(UsbListedCount(), 2);
  EXPECT_FALSE(UsbOpenListed(0));
  EXPECT_FALSE(LinkOpen());
  // A refused open must leave no half-open link behind, and the list must survive it so that the
  // other desk can still be chosen.
  EXPECT_EQ(g_read_pipe, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(UsbOpenListed(1));
  EXPECT_TRUE(kxp::UsbPipesOpen(free_path));
}

TEST_F(LinkTest, TheOnlyDeskHeldByAnotherProgramIsReportedAsBefore) {
  kxp::UsbAttachment held;
  held.held_by_another_program = true;
  kxp::AttachUsbDevice(held, Desk());
  // A single desk is opened during discovery itself, so here the failed step comes back at once,
  // in contrast to the case with two desks. The desk still counts as listed.
  EXPECT_STREQ(UsbOpen(0x1D2B, 3), "CreateFile");
  EXPECT_EQ(UsbListedCount(), 1);
  EXPECT_FALSE(LinkOpen());
}

TEST_F(LinkTest, NoDeviceAtAll) {
  SearchPass(0x1D2B, 3);
  EXPECT_FALSE(LinkOpen());
  // The enumeration stops at the first index that has no interface, so nothing beyond 0 is asked
  // for.
  EXPECT_EQ(kxp::HighestInterfaceIndexAsked(), 0);
  EXPECT_EQ(Screen(), "");
}

// The rule makes one Windows call fail, and the text is the step name expected from it. The same
// table serves two tests, one for the printing search pass and one for silent discovery.
struct FailureCase {
  const char* name;
  kxp::FailRule rule;
  const char* printed;  // "" for none
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureTest : public LinkTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, NamesTheStepAndLeavesBothPipesClosed) {
  const std::string path = Attach(Desk());
  pc.Fail(GetParam().rule);
  SearchPass(0x1D2B, 3);
  EXPECT_FALSE(LinkOpen());
  // This matters most when the second pipe fails: the first is open by then and has to be closed
  // again, or the desk would stay taken.
  EXPECT_EQ(g_read_pipe, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(kxp::UsbPipesOpen(path));
  const std::string printed = GetParam().printed;
  // The step name goes on a line of its own, so the expected screen starts with a line break. For
  // a silent case the screen must be empty.
  EXPECT_EQ(Screen(), printed.empty() ? "" : "\n" + printed);
  // A reported step fails the command; a pass that only found nothing does not.
  EXPECT_EQ(CommandFailed(), !printed.empty());
  // The next pass, without the failure, finds the desk.
  pc.ClearFailures();
  SearchPass(0x1D2B, 3);
  EXPECT_TRUE(kxp::UsbPipesOpen(path));
}

// The detail call is made twice, first for the size and then for the data, and the numbers after
// the filter pick which one is hit: 0, 1 the first, 1, 1 the second. The size query is expected to
// fail for want of a buffer, so its success counts as an error. A failing enumeration looks like
// the end of the list and is therefore silent.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureTest,
    ::testing::Values(
        FailureCase{"NoDeviceSet",
                    {"SetupDiGetClassDevsA", "", 0, -1, ERROR_GEN_FAILURE},
                    "SetupDiGetClassDevs"},
        FailureCase{"EnumFails", {"SetupDiEnumDeviceInterfaces", "", 0, -1, ERROR_GEN_FAILURE}, ""},
        FailureCase{"SizeQuerySucceeds",
                    {"SetupDiGetDeviceInterfaceDetailA", "", 0, 1, ERROR_SUCCESS},
                    "SetupDiGetDeviceInterfaceDetail"},
        FailureCase{"DetailFails",
                    {"SetupDiGetDeviceInterfaceDetailA", "", 1, 1, ERROR_GEN_FAILURE},
                    "SetupDiGetDeviceInterfaceDetail"},
        FailureCase{
            "Pipe00Fails", {"CreateFileA", "\\PIPE00", 0, -1, ERROR_ACCESS_DENIED}, "CreateFile"},
        FailureCase{"Pipe01FailsAfterPipe00Opened",
                    {"CreateFileA", "\\PIPE01", 0, -1, ERROR_ACCESS_DENIED},
                    "CreateFile"}),
    [](const auto& info) { return std::string(info.param.name); });

// Discovery itself prints nothing: it returns the failed step to its caller.
TEST_P(FailureTest, DiscoveryReturnsTheStepAndPrintsNothing) {
  const std::string path = Attach(Desk());
  pc.Fail(GetParam().rule);
  const char* failed = UsbOpen(0x1D2B, 3);
  // A null result is turned into an empty string, so the silent case can share the comparison with
  // those that name a step.
  EXPECT_EQ(std::string(failed == nullptr ? "" : failed), GetParam().printed);
  EXPECT_FALSE(LinkOpen());
  EXPECT_EQ(Screen(), "");
  pc.ClearFailures();
  // Null alone would also fit a search that found nothing, so the pipes are checked as well.
  EXPECT_EQ(UsbOpen(0x1D2B, 3), nullptr);
  EXPECT_TRUE(kxp::UsbPipesOpen(path));
  EXPECT_EQ(Screen(), "");
}

TEST_F(LinkTest, AllocationFailureIsNamed) {
  const std::string path = Attach(Desk());
  // Discovery gets its memory through this replaceable function, which lets the test refuse it
  // without touching the rest of the program.
  g_usb_allocate = [](size_t) -> void* { return nullptr; };
  SearchPass(0x1D2B, 3);
  EXPECT_FALSE(LinkOpen());
  EXPECT_EQ(Screen(), "\nmalloc");
}

TEST_F(LinkTest, DetailSizeFieldMustBeThisBuildsSize) {
  // The driver refuses a detail structure whose size field is not the
  // structure's size for the build (5 would do only on 32-bit Windows).
  Attach(Desk());
  const GUID guid = {0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};
  HDEVINFO set = SetupDiGetClassDevsA(&guid, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA data = {};
  // Windows checks this size field to tell which layout the caller uses, so it has to be set
  // before the enumeration call.
  data.cbSize = sizeof data;
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, NULL, &guid, 0, &data));
  DWORD size = 0;
  // The first call passes no buffer. It must fail, but it stores the number of bytes needed in
  // size, which the allocation below relies on.
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, NULL, 0, &size, NULL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  auto* detail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(std::malloc(size));
  // 5 is a four-byte size field plus one character without padding. A 64-bit build pads the
  // structure to 8, so this value has to be refused there.
  detail->cbSize = 5;
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, NULL, NULL));
  // The refused call does not use up the interface data, so the same set and buffer work once the
  // size is right.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, NULL, NULL));
  EXPECT_STREQ(
      detail->DevicePath,
      "\\\\?\\usb#vid_1d2b&pid_0003#5&1a2b3c4d&0&1#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}");
  std::free(detail);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

// --- the connection ladder

struct ConnectCase {
  const char* name;
  bool service_mode;
  uint64_t expected_micros;  // from the call to the not-found line
};

void PrintTo(const ConnectCase& c, std::ostream* os) {
  *os << c.name;
}

class NoDeskTest : public LinkTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(NoDeskTest, GivesUpAfterItsTime) {
  g_service_mode = GetParam().service_mode;
  // Times are read from the simulated clock, which allows a window of one millisecond above the
  // expected time.
  const uint64_t before = pc.Now();
  EXPECT_FALSE(ConnectCommand(ReceiveThread));
  const uint64_t elapsed = pc.Now() - before;
  EXPECT_GE(elapsed, GetParam().expected_micros);
  EXPECT_LT(elapsed, GetParam().expected_micros + 1000);
  EXPECT_EQ(Screen(), "Connecting to ZANTIKO...\nZANTIKO not found");
  // Disconnecting has to work after a failed connect too, and it prints its line although no link
  // was open.
  DisconnectCommand();
  EXPECT_EQ(Screen(), "Connecting to ZANTIKO...\nZANTIKO not found\nDisconnecting...");
}

// Normal mode waits 1 s and looks for the desk for 5 s. Service mode adds 2 s for the second
// identity, which makes 8 s.
INSTANTIATE_TEST_SUITE_P(Table, NoDeskTest,
                         ::testing::Values(ConnectCase{"Normal", false, 6'000'000},
                                           ConnectCase{"ServiceMode", true, 8'000'000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, ConnectsToADeskPluggedInWhileSearching) {
  const std::string path = Attach(Desk());
  // The desk appears after 3.5 s, in the middle of the search for the first identity, which runs
  // from 1 s to 6 s.
  kxp::PlugUsbDevice(path, 3'500'000);
  const uint64_t before = pc.Now();
  EXPECT_TRUE(ConnectCommand(ReceiveThread));
  EXPECT_GE(pc.Now(), before + 3'500'000 - 100);
  // The connect must return within a millisecond of the plug-in, so the search has to repeat its
  // passes closely and stop at the first success without using up the rest of its time.
  EXPECT_LT(pc.Now(), before + 3'500'000 + 1000);
  EXPECT_TRUE(kxp::UsbPipesOpen(path));
  EXPECT_EQ(Screen(), "Connecting to ZANTIKO...");
  DisconnectCommand();
  EXPECT_FALSE(kxp::UsbPipesOpen(path));
  EXPECT_FALSE(LinkOpen());
}

TEST_F(LinkTest, ServiceModeFindsTheSecondIdentity) {
  g_service_mode = true;
  // The desk's usual identity is absent here, so the first 5 s of searching find nothing.
  const std::string path = Attach(Desk(), 0x1D2B, 0x0001);
  const uint64_t before = pc.Now();
  EXPECT_TRUE(ConnectCommand(ReceiveThread));
  // The second identity is tried after the 1 s wait and the 5 s for the first one, not alongside
  // it.
  EXPECT_GE(pc.Now() - before, 6'000'000u);
  EXPECT_TRUE(kxp::UsbPipesOpen(path));
  DisconnectCommand();
}

TEST_F(LinkTest, ServiceIdentityIgnoredInNormalMode) {
  // The same device as in the test above, but without service mode the ladder has no step for it,
  // and the connect fails with the device plugged in.
  Attach(Desk(), 0x1D2B, 0x0001);
  EXPECT_FALSE(ConnectCommand(ReceiveThread));
  DisconnectCommand();
}

// Every ladder from the one table: which identity it opens when only some
// are present, and after how long. The identities in their order: 0 the desk,
// 1 its service identity, 2 the desk without its vendor number, 3 the boot
// program.
const UsbIdentity kAllIdentities[] = {kDeskIdentity, kServiceDeskIdentity, kUnsetVendorDeskIdentity,
                                      kBootProgramIdentity};

// The table stores a name for the ladder, and LadderOf turns it into the ladder when the test
// runs.
enum class LadderName { kCommand, kUpdateConsole, kBootProgram };

struct LadderCase {
  const char* name;
  LadderName ladder;
  bool service_mode;
  std::vector<int> present;  // indexes into kAllIdentities
  int opened;                // index of the identity opened, -1: none
  uint64_t micros;           // from the call to its return
};

void PrintTo(const LadderCase& c, std::ostream* os) {
  *os << c.name;
}

const ConnectLadder& LadderOf(LadderName name) {
  switch (name) {
    case LadderName::kCommand:
      return kCommandLadder;
    case LadderName::kUpdateConsole:
      return kUpdateConsoleLadder;
    // This case leaves the switch for the return at the end, so the function returns a ladder on
    // every path.
    case LadderName::kBootProgram:
      break;
  }
  return kBootProgramLadder;
}

class LadderTableTest : public LinkTest, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(LadderTableTest, OpensTheFirstIdentityItReachesInItsTime) {
  const LadderCase& c = GetParam();
  g_service_mode = c.service_mode;
  // One slot per identity, in the order of kAllIdentities. Slots of absent identities stay empty
  // and are not checked below.
  std::vector<std::string> paths(4);
  for (int index : c.present)
    paths[index] = Attach(Desk(), static_cast<uint16_t>(kAllIdentities[index].vendor),
                          static_cast<uint16_t>(kAllIdentities[index].product));
  const uint64_t before = pc.Now();
  // This calls the search alone, without the receive thread that ConnectCommand is given, so the
  // time measured is that of the ladder's steps.
  EXPECT_EQ(SearchLadder(LadderOf(c.ladder)), c.opened >= 0);
  const uint64_t elapsed = pc.Now() - before;
  EXPECT_GE(elapsed, c.micros);
  EXPECT_LT(elapsed, c.micros + 1000);
  // Several identities may be present at once. Those that the ladder would reach later, or not at
  // all, must stay closed.
  for (int index : c.present)
    EXPECT_EQ(kxp::UsbPipesOpen(paths[index]), index == c.opened) << "identity " << index;
  EXPECT_EQ(Screen(), c.opened >= 0 ? "Connecting to ZANTIKO..."
                                    : "Connecting to ZANTIKO...\nZANTIKO not found");
}

// The times add up the steps passed in vain. The command ladder reaches the service identity after
// 1 + 5 = 6 s. Update Console gives up after 5 + 2 + 2 = 9 s in service mode. Outside it the
// service step is left out and takes no time, so the identity without a vendor number is reached
// after 5 s even with the service identity plugged in. An expected time of 0 means the first pass
// must succeed without a wait before it.
INSTANTIATE_TEST_SUITE_P(
    Table, LadderTableTest,
    ::testing::Values(
        // The menu commands': 1 s, the desk for 5 s, the service identity 2 s.
        LadderCase{"CommandDesk", LadderName::kCommand, false, {0, 1, 2, 3}, 0, 1'000'000},
        LadderCase{"CommandServiceIdentity", LadderName::kCommand, true, {1, 2, 3}, 1, 6'000'000},
        LadderCase{
            "CommandNoServiceIdentityNormally", LadderName::kCommand, false, {1}, -1, 6'000'000},
        LadderCase{"CommandNeverTheOthers", LadderName::kCommand, true, {2, 3}, -1, 8'000'000},
        // Update Console's: no wait first, the third identity for 2 s more.
        LadderCase{"UpdateConsoleDesk", LadderName::kUpdateConsole, true, {0, 1, 2}, 0, 0},
        LadderCase{
            "UpdateConsoleServiceIdentity", LadderName::kUpdateConsole, true, {1, 2}, 1, 5'000'000},
        LadderCase{"UpdateConsoleUnsetVendor", LadderName::kUpdateConsole, true, {2}, 2, 7'000'000},
        LadderCase{"UpdateConsoleUnsetVendorNormally",
                   LadderName::kUpdateConsole,
                   false,
                   {1, 2},
                   2,
                   5'000'000},
        LadderCase{"UpdateConsoleNeverTheBootProgram",
                   LadderName::kUpdateConsole,
                   true,
                   {3},
                   -1,
                   9'000'000},
        // The boot program's: 5 s, nothing else.
        LadderCase{"BootProgram", LadderName::kBootProgram, false, {0, 3}, 3, 0},
        LadderCase{"BootProgramOnly", LadderName::kBootProgram, true, {0, 1, 2}, -1, 5'000'000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, UnpluggedDeskIsNotListed) {
  const std::string path = Attach(Desk());
  kxp::UnplugUsbDevice(path, 1000);
  // Simulated time has to pass the unplug moment at 1000 microseconds before the search, or the
  // desk would still be there.
  Wait(2000);
  SearchPass(0x1D2B, 3);
  EXPECT_FALSE(LinkOpen());
}

TEST_F(LinkTest, PersistentFailurePrintsOncePerPass) {
  Attach(Desk());
  // The count of -1 keeps the rule in force for both passes, where a count of 1 would let the
  // second one succeed.
  pc.Fail({"CreateFileA", "\\PIPE01", 0, -1, ERROR_ACCESS_DENIED});
  SearchPass(0x1D2B, 3);
  SearchPass(0x1D2B, 3);
  // The name appears twice for two passes, so a pass gives up at the failed step and does not
  // retry it. The empty line between them comes from the line break in front of the second
  // message.
  EXPECT_EQ(Screen(), "\nCreateFile\n\nCreateFile");
}

}  // namespace
