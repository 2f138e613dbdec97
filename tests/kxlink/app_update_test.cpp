// Update Remote and Update Receiver in application mode: one peripheral of
// the right type on the bus, updated with begin, 15 erases, its rows and end.
#include <algorithm>

#include "platform/program.h"
#include "tests/kxlink/kxlink_fixture.h"

namespace {

using kxdev::Bytes;
using kxdev::Fault;
using kxdev::PeripheralRequest;
using kxdev::Plan;
using kxtest::KxLinkTest;

Bytes Packet(Bytes bytes) {
  uint8_t sum = 0;
  for (size_t i = 1; i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  bytes.push_back(sum & 0x7F);
  return bytes;
}

// The requests of a whole update of the image at the address.
std::vector<PeripheralRequest> WholeUpdate(const std::vector<uint8_t>& image) {
  std::vector<PeripheralRequest> requests = {{PeripheralRequest::kBegin, 0}};
  for (uint32_t block = 0; block < 16; ++block)
    if (block != 1) requests.push_back({PeripheralRequest::kErase, block});
  for (uint32_t row : kxtest::ImageRows(image, false))
    requests.push_back({PeripheralRequest::kProgram, row});
  requests.push_back({PeripheralRequest::kEnd, 0});
  return requests;
}

struct AppCase {
  const char* name;
  int command;
  uint8_t type;
  uint8_t address;
  const char* peripheral;
};

void PrintTo(const AppCase& c, std::ostream* os) {
  *os << c.name;
}

class AppUpdateTest : public KxLinkTest, public ::testing::WithParamInterface<AppCase> {};

TEST_P(AppUpdateTest, FlashHoldsTheImageOutsideBlock1) {
  const AppCase& c = GetParam();
  auto peripheral = AddPeripheral(c.address, c.type);
  PickCommand(c.command);
  Answer(std::string(c.peripheral) + " update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();

  const std::vector<uint8_t> image = kxtest::ImageOf(c.command);
  EXPECT_TRUE(Showed("...OK..."));
  EXPECT_FALSE(Showed("...ERROR..."));
  EXPECT_EQ(kxtest::FirstDifference(peripheral->Flash()->Contents(),
                                    kxtest::AppModeFlash(image, kxtest::OldPeripheralFirmware())),
            -1);
  EXPECT_EQ(peripheral->Requests(), WholeUpdate(image));
  EXPECT_TRUE(peripheral->Violations().empty());
  EXPECT_TRUE(peripheral->Flash()->UnerasedWrites().empty());
  EXPECT_TRUE(peripheral->Finished());
  // Every erase and every row that went out was shown.
  for (uint32_t block = 0; block < 16; ++block)
    EXPECT_EQ(Showed("Erasing Block " + std::to_string(block) + "..."), block != 1) << block;
  char line[40];
  for (uint32_t row : kxtest::ImageRows(image, false)) {
    std::snprintf(line, sizeof line, "Programing address %08x...", row);
    EXPECT_TRUE(Showed(line)) << line;
  }
  EXPECT_EQ(Matching("Programing address ").size(), kxtest::ImageRows(image, false).size());
  // The taskbar's bar counts the rows' bytes; the PC was held awake from
  // the first erase to the end.
  const uint64_t row_bytes = kxtest::ImageRows(image, false).size() * 128;
  kxtest::ExpectTaskbarProgress(pc.TaskbarCalls(), row_bytes, row_bytes, {TBPF_NORMAL});
  EXPECT_EQ(pc.ExecutionStateCalls(),
            (std::vector<DWORD>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS}));
  // The packets are addressed to the peripheral found.
  const Bytes begin = Packet({0x80, static_cast<uint8_t>(0x20 | c.address), 0x00});
  const std::vector<Bytes> sent = BusTransmissions();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], (Bytes{0x80, 0xE0, 0x60}));
  EXPECT_EQ(sent[1], begin);
  EXPECT_EQ(bridge->BitRates(), std::vector<uint32_t>{250000});
  EXPECT_EQ(bridge->Ends(), 1);
  EXPECT_TRUE(bridge->Violations().empty());
  const std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), std::string("-----") + c.peripheral + " Update-----"),
            log.end());
}

INSTANTIATE_TEST_SUITE_P(Table, AppUpdateTest,
                         ::testing::Values(AppCase{"Remote", kxtest::kUpdateRemote,
                                                   kxdev::kRemoteType, 3, "Remote"},
                                           AppCase{"ReceiverAtAddress11", kxtest::kUpdateReceiver,
                                                   kxdev::kReceiverType, 11, "Receiver"},
                                           AppCase{"RemoteAtAddress0", kxtest::kUpdateRemote,
                                                   kxdev::kRemoteType, 0, "Remote"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fullest row of the Remote image holds 119 bytes 0x80: its packet fills
// the 255 bytes of one bridge frame.
TEST_F(KxLinkTest, FullestRowTravelsInOneFrameOf255Bytes) {
  AddPeripheral(3, kxdev::kRemoteType);
  PickCommand(kxtest::kUpdateRemote);
  Answer("Remote update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();
  ASSERT_TRUE(Showed("...OK..."));
  const std::vector<Bytes> sent = BusTransmissions();
  const Bytes row_start = {0x80, 0x23, 0x02, 0x00, 0x00, 0x3B, 0x00};
  auto row = std::find_if(sent.begin(), sent.end(), [&](const Bytes& b) {
    return b.size() >= row_start.size() &&
           std::equal(row_start.begin(), row_start.end(), b.begin());
  });
  ASSERT_NE(row, sent.end());
  EXPECT_EQ(row->size(), 255u);
}

// The first answer that is not the exact ACK ends the update with the error
// line; nothing more goes on the bus.
struct FailureCase {
  const char* name;
  Plan plan;        // steps: 0 discovery, 1 begin, 2-16 erases, then rows (-1: the end)
  size_t requests;  // requests the peripheral took in (0: all)
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

Plan Wrong(int step, Bytes bytes) {
  return Plan{step, Fault::kWrongBytes, 0, std::move(bytes)};
}

class AppFailureTest : public KxLinkTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AppFailureTest, FirstBadAnswerEndsTheUpdate) {
  auto peripheral = AddPeripheral(3, kxdev::kRemoteType);
  Plan plan = GetParam().plan;
  const size_t rows = kxtest::ImageRows(kxtest::ImageOf(kxtest::kUpdateRemote), false).size();
  if (plan.step < 0) plan.step = static_cast<int>(17 + rows);  // the end's answer
  peripheral->AddPlan(plan);
  PickCommand(kxtest::kUpdateRemote);
  Answer("Remote update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();
  EXPECT_TRUE(Showed("...ERROR..."));
  EXPECT_FALSE(Showed("...OK..."));
  const std::vector<PeripheralRequest> all = WholeUpdate(kxtest::ImageOf(kxtest::kUpdateRemote));
  const size_t n = GetParam().requests == 0 ? all.size() : GetParam().requests;
  EXPECT_EQ(peripheral->Requests(), std::vector<PeripheralRequest>(all.begin(), all.begin() + n));
  // The discovery request and one packet per request: nothing after the
  // failed one.
  EXPECT_EQ(BusTransmissions().size(), 1 + n);
  EXPECT_EQ(bridge->Ends(), 1);
  EXPECT_EQ(Showed("Erasing Block 0..."), n > 1);
  // The bar turns to its error state; the hold began with the first erase
  // and has ended.
  ASSERT_FALSE(pc.TaskbarCalls().empty());
  EXPECT_EQ(pc.TaskbarCalls().back().state, TBPF_ERROR);
  EXPECT_EQ(pc.ExecutionStateCalls(),
            n > 1 ? (std::vector<DWORD>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS})
                  : std::vector<DWORD>());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppFailureTest,
    ::testing::Values(
        FailureCase{"BeginSilent", Plan{1, Fault::kSilent, 0, {}}, 1},
        FailureCase{"BeginAckOfAnotherAddress", Wrong(1, {0x80, 0x04, 0x04, 0x08}), 1},
        FailureCase{"BeginAckWithBadChecksum7", Wrong(1, {0x80, 0x03, 0x04, 0x08}), 1},
        FailureCase{"BeginAckCutShort", Wrong(1, {0x80, 0x03, 0x04}), 1},
        FailureCase{"EraseAckAfterItsWindow", Plan{2, Fault::kLate, 6'600'000, {}}, 2},
        FailureCase{"LastEraseSilent", Plan{16, Fault::kSilent, 0, {}}, 16},
        FailureCase{"FirstRowSilent", Plan{17, Fault::kSilent, 0, {}}, 17},
        FailureCase{"RowAckAfterItsWindow", Plan{20, Fault::kLate, 80'000, {}}, 20},
        FailureCase{"PeripheralLeavesTheBus", Plan{30, Fault::kDropLink, 0, {}}, 30},
        FailureCase{"EndSilent", Plan{-1, Fault::kSilent, 0, {}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The listens that travel in the bridge's 0x06 frames, in order: after
// discovery, for the begin 20 000 us, each of the 15 erases 6 505 000 us,
// each row 15 000 us, the end 20 000 us, each for the 4 bytes of an ACK.
TEST_F(KxLinkTest, EachRequestIsListenedForItsOwnWindow) {
  AddPeripheral(3, kxdev::kRemoteType);
  PickCommand(kxtest::kUpdateRemote);
  Answer("Remote update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();
  ASSERT_TRUE(Showed("...OK..."));
  using kxtest::Listen;
  std::vector<Listen> expected = {{4, 20'000}};
  expected.insert(expected.end(), 15, Listen{4, 6'505'000});
  const size_t rows = kxtest::ImageRows(kxtest::ImageOf(kxtest::kUpdateRemote), false).size();
  expected.insert(expected.end(), rows, Listen{4, 15'000});
  expected.push_back({4, 20'000});
  const std::vector<Listen> listens = Listens();
  ASSERT_GT(listens.size(), expected.size());
  EXPECT_EQ(std::vector<Listen>(listens.end() - expected.size(), listens.end()), expected);
}

// The USB link to the desk closes while the desk answers one of the
// bridge's listens (desk step n: the nth listen, discovery's being 0): the
// update fails with the error line at that request, nothing more reaches
// the bus, and the command still ends and closes the link.
struct LinkCloseCase {
  const char* name;
  int listen;
};

void PrintTo(const LinkCloseCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkCloseTest : public KxLinkTest, public ::testing::WithParamInterface<LinkCloseCase> {};

TEST_P(LinkCloseTest, ErrorLineAtThatRequest) {
  const LinkCloseCase& c = GetParam();
  auto peripheral = AddPeripheral(3, kxdev::kRemoteType);
  desk->AddPlan(Plan{c.listen, Fault::kDropLink, 0, {}});
  PickCommand(kxtest::kUpdateRemote);
  Answer("Remote update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();
  EXPECT_TRUE(Showed("...ERROR..."));
  EXPECT_FALSE(Showed("...OK..."));
  EXPECT_FALSE(peripheral->Finished());
  // The request of the listen that broke went out; none after it.
  const std::vector<PeripheralRequest> all = WholeUpdate(kxtest::ImageOf(kxtest::kUpdateRemote));
  const size_t n = static_cast<size_t>(c.listen);
  EXPECT_EQ(peripheral->Requests(), std::vector<PeripheralRequest>(all.begin(), all.begin() + n));
  EXPECT_EQ(BusTransmissions().size(), 1 + n);
  EXPECT_EQ(kxp::RunningProgramThreads(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LinkCloseTest,
                         ::testing::Values(LinkCloseCase{"AtBegin", 1},
                                           LinkCloseCase{"AtAnErase", 5},
                                           LinkCloseCase{"AtARow", 25}),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers a little late but inside their windows still count.
TEST_F(KxLinkTest, LateAnswersInsideTheirWindowsCount) {
  auto peripheral = AddPeripheral(3, kxdev::kRemoteType);
  peripheral->AddPlan(Plan{1, Fault::kLate, 15'000, {}});     // begin: window 20 000
  peripheral->AddPlan(Plan{2, Fault::kLate, 6'300'000, {}});  // erase: window 6 505 000
  peripheral->AddPlan(Plan{17, Fault::kLate, 9'000, {}});     // row: window 15 000
  PickCommand(kxtest::kUpdateRemote);
  Answer("Remote update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();
  EXPECT_TRUE(Showed("...OK..."));
  EXPECT_TRUE(peripheral->Finished());
}

}  // namespace
