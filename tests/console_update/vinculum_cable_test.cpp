// Update Vinculum by cable against the simulated desk: the frames on the
// wire, the per-kilobyte resends, the time limits, and the Vinculum's flash
// afterwards.
#include "devices/desk/vinculum_service.h"
#include "payloads/payloads.h"
#include "platform/program.h"
#include "platform/slow_opens.h"
#include "tests/console_update/update_fixture.h"

namespace kxdev {
void PrintTo(const VinculumRequest& r, std::ostream* os) {
  static const char* const kStages[] = {"begin", "program", "verify", "end"};
  char address[16];
  std::snprintf(address, sizeof address, " %04x", r.address);
  *os << kStages[static_cast<int>(r.stage)] << address;
}
}  // namespace kxdev

namespace {

using kxdev::DeskFirmware;
using kxdev::Fault;
using kxdev::Plan;
using kxdev::VinculumFault;
using kxdev::VinculumPlan;
using kxdev::VinculumRequest;
using kxdev::VinculumService;
using kxdev::VinculumStage;
using kxtest::kDeskVendor;

constexpr uint32_t kKilobyte = 1024;
constexpr uint32_t kKilobytes = 64;
const char kPushEnter[] = "Push [ENTER] on PC-Keyboard to continue";
const char kError[] = "...ERROR...";
const char kUpdated[] = "Vinculum Updated";

std::vector<uint8_t> Rom() {
  return std::vector<uint8_t>(kVinculumRom, kVinculumRom + kVinculumRomSize);
}

// An old Vinculum firmware without a byte 0xFF: a kilobyte left unprogrammed
// after the erase would still read 0xFF, one programmed over it would not.
std::vector<uint8_t> OldVinculum() {
  std::vector<uint8_t> old(kVinculumRomSize);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(0x33 + i % 97);
  return old;
}

// A kilobyte frame as the desk must see it on the wire, built here without
// the program's code: 80 00 sub, address LE, the ROM's kilobyte, checksum,
// then every 0x80 after the first byte doubled.
std::vector<uint8_t> WireFrame(uint8_t sub, uint32_t address) {
  std::vector<uint8_t> frame = {0x80, 0x00, sub};
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(address >> (8 * i)));
  frame.insert(frame.end(), kVinculumRom + address, kVinculumRom + address + kKilobyte);
  uint8_t sum = 0;
  for (uint8_t b : frame) sum = static_cast<uint8_t>(sum + b);
  frame.push_back(static_cast<uint8_t>(0x100 - sum));
  std::vector<uint8_t> wire = {frame[0]};
  for (size_t i = 1; i < frame.size(); ++i) {
    wire.push_back(frame[i]);
    if (frame[i] == 0x80) wire.push_back(0x80);
  }
  return wire;
}

// The requests of an update in which every first send is acknowledged.
std::vector<VinculumRequest> FullDialogue() {
  std::vector<VinculumRequest> requests = {{VinculumStage::kBegin, 0, 0}};
  for (uint32_t k = 0; k < kKilobytes; ++k)
    requests.push_back({VinculumStage::kProgram, k * kKilobyte, 0});
  for (uint32_t k = 0; k < kKilobytes; ++k)
    requests.push_back({VinculumStage::kVerify, k * kKilobyte, 0});
  requests.push_back({VinculumStage::kEnd, 0, 0});
  return requests;
}

std::string AddressLine(const char* kind, uint32_t address) {
  char line[64];
  std::snprintf(line, sizeof line, "%s address %08x...", kind, address);
  return line;
}

class VinculumCableTest : public kxtest::UpdateConsoleTest {
 protected:
  void AttachDesk(kxdev::VinculumTiming timing = kxdev::InstantVinculumTiming()) {
    desk =
        std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxtest::FastDesk());
    vinculum = kxdev::AddVinculumService(*desk, timing);
    vinculum->LoadFlash(OldVinculum());
    path = Attach(desk, kDeskVendor, 0x0003);
  }
  // Starts the program, picks Update Vinculum by cable and runs it to the
  // common ending.
  void RunCable(const std::string& command_line = "") {
    StartProgram(command_line);
    ASSERT_TRUE(pc.PickMenu(103));
    ASSERT_TRUE(RunUntilText(kPushEnter));
  }
  // In every outcome the receive thread has ended and the pipes are closed.
  void ExpectLinkClosed() {
    EXPECT_EQ(kxp::RunningProgramThreads(), 0);
    if (!path.empty()) {
      EXPECT_FALSE(kxp::UsbPipesOpen(path));
    }
    EXPECT_FALSE(Showed("Disconnecting..."));
  }
  // Rows of the screen equal to the line.
  int RowsShowing(const std::string& line) {
    int count = 0;
    for (std::string row : kxop::ReadScreen(pc)) {
      row.erase(row.find_last_not_of(' ') + 1);
      count += row == line;
    }
    return count;
  }

  std::shared_ptr<DeskFirmware> desk;
  std::shared_ptr<VinculumService> vinculum;
  std::string path;
};

TEST_F(VinculumCableTest, WholeUpdateLeavesTheRomImageInTheVinculum) {
  // The desk's own timing: an erase and kilobytes of tens of milliseconds.
  AttachDesk(kxdev::VinculumTiming());
  RunCable();

  EXPECT_EQ(kxtest::FirstDifference(vinculum->Flash(), Rom()), -1);
  EXPECT_EQ(vinculum->Requests(), FullDialogue());
  EXPECT_EQ(vinculum->Violations(), std::vector<std::string>());
  EXPECT_TRUE(vinculum->Mismatches().empty());
  EXPECT_TRUE(vinculum->Finished());
  EXPECT_TRUE(desk->Violations().empty());

  // The ROM image holds blank kilobytes and bytes 0x80; both went out like
  // every other kilobyte, each frame in one write.
  EXPECT_LT(kxtest::NonBlankPieces(Rom(), kKilobyte).size(), kKilobytes);
  const std::vector<kxdev::Reception> writes = desk->Received();
  ASSERT_EQ(writes.size(), 2 + 2 * kKilobytes);
  EXPECT_EQ(writes.front().bytes, (std::vector<uint8_t>{0x80, 0x00, 0x00, 0x80, 0x80}));
  int escaped = 0;
  for (uint32_t k = 0; k < kKilobytes; ++k) {
    EXPECT_EQ(writes[1 + k].bytes, WireFrame(0x02, k * kKilobyte)) << "program " << k;
    EXPECT_EQ(writes[1 + kKilobytes + k].bytes, WireFrame(0x05, k * kKilobyte)) << "verify " << k;
    escaped += WireFrame(0x02, k * kKilobyte).size() > 7 + kKilobyte + 1;
  }
  EXPECT_GT(escaped, 0);
  EXPECT_EQ(writes.back().bytes, (std::vector<uint8_t>{0x80, 0x00, 0x03, 0x7D}));

  // The traffic log: the header, then every write and its acknowledgement.
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 1 + 2 * writes.size());
  EXPECT_EQ(log[0], "-----Vinculum Update-----");
  EXPECT_EQ(log[1].substr(14), "Mesa<- Nbytes:5 80 00 00 80 80 ");
  EXPECT_EQ(log[2].substr(14), "->PC Nbytes:4 80 00 04 7c ");

  // One address line per send, in order, and the lines of the update.
  std::vector<std::string> program_lines, verify_lines;
  for (uint32_t k = 0; k < kKilobytes; ++k) {
    program_lines.push_back(AddressLine("Programing", k * kKilobyte));
    verify_lines.push_back(AddressLine("Verifing", k * kKilobyte));
  }
  EXPECT_EQ(Matching("Programing address"), program_lines);
  EXPECT_EQ(Matching("Verifing address"), verify_lines);
  for (const std::string& line : program_lines) EXPECT_EQ(MostRowsAtOnce(line), 1) << line;
  const std::vector<std::string> order = {"-----Vinculum Update-----",
                                          "Connecting to ZANTIKO...",
                                          "Begin...",
                                          "Programming Flash...",
                                          "Programing address 00000000...",
                                          "Verifing Flash...",
                                          "Verifing address 00000000...",
                                          "End...",
                                          kUpdated,
                                          kPushEnter};
  std::vector<std::string> seen;
  for (const std::string& l : Lines())
    if (std::find(order.begin(), order.end(), l) != order.end()) seen.push_back(l);
  EXPECT_EQ(seen, order);
  EXPECT_FALSE(Showed(kError));
  ExpectLinkClosed();

  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntil([&] { return kxop::ScreenText(pc).rfind("Process", 0) == 0; }));
  EXPECT_EQ(desk->Connections(), 1);
}

// Resends: a kilobyte that is not acknowledged goes out again at once, up
// to five sends in a row; the count starts again with every kilobyte and
// with the verification pass.
struct ResendCase {
  const char* name;
  std::vector<VinculumPlan> plans;
  bool updated;
};

void PrintTo(const ResendCase& c, std::ostream* os) {
  *os << c.name;
}

class ResendTest : public VinculumCableTest, public ::testing::WithParamInterface<ResendCase> {};

TEST_P(ResendTest, FiveSendsOfAKilobyteAtMost) {
  const ResendCase& c = GetParam();
  AttachDesk();
  for (const VinculumPlan& plan : c.plans) vinculum->AddPlan(plan);
  RunCable();

  const std::vector<VinculumRequest> requests = vinculum->Requests();
  // The dialogue: every request of a full update, the planned kilobytes
  // repeated, and after a failure nothing more.
  std::vector<VinculumRequest> expected;
  bool failed = false;
  for (const VinculumRequest& r : FullDialogue()) {
    int failures = 0;
    for (const VinculumPlan& plan : c.plans)
      if (plan.stage == r.stage && plan.address == r.address) failures = plan.times;
    for (int s = 0; s < std::min(failures + 1, 5); ++s) expected.push_back(r);
    if (failures >= 5) {
      failed = true;
      break;
    }
  }
  EXPECT_EQ(failed, !c.updated);
  EXPECT_EQ(requests, expected);
  EXPECT_EQ(Showed(kUpdated), c.updated);
  EXPECT_EQ(Showed(kError), !c.updated);
  if (c.updated) {
    EXPECT_EQ(vinculum->Flash(), Rom());
    EXPECT_TRUE(vinculum->Finished());
  } else {
    EXPECT_FALSE(Showed("End..."));
    EXPECT_FALSE(vinculum->Finished());
  }
  EXPECT_EQ(vinculum->Violations(), std::vector<std::string>());
  // The address line once per send.
  for (const VinculumPlan& plan : c.plans) {
    const char* kind = plan.stage == VinculumStage::kProgram ? "Programing" : "Verifing";
    EXPECT_EQ(MostRowsAtOnce(AddressLine(kind, plan.address)), std::min(plan.times + 1, 5))
        << kind << " " << plan.address;
  }
  const VinculumPlan& last = c.plans.back();
  if (!c.updated) {
    const char* kind = last.stage == VinculumStage::kProgram ? "Programing" : "Verifing";
    // The repeated kilobyte's lines stand on the screen at the end.
    EXPECT_EQ(RowsShowing(AddressLine(kind, last.address)), 5);
    // Each resend came as soon as the answer was refused, or the 2 s wait
    // for one ended.
    const double gap = last.fault == VinculumFault::kDrop ? 2'000'000 : 0;
    const size_t first = requests.size() - 5;
    for (size_t i = first + 1; i < requests.size(); ++i)
      EXPECT_NEAR(static_cast<double>(requests[i].time - requests[i - 1].time), gap, 2'000);
  }
  ExpectLinkClosed();
}

VinculumPlan Refuse(VinculumStage stage, uint32_t address, int times) {
  return VinculumPlan{stage, address, VinculumFault::kRefuse, times, 0};
}
VinculumPlan Drop(VinculumStage stage, uint32_t address, int times) {
  return VinculumPlan{stage, address, VinculumFault::kDrop, times, 0};
}
constexpr VinculumStage kProgram = VinculumStage::kProgram;
constexpr VinculumStage kVerify = VinculumStage::kVerify;

INSTANTIATE_TEST_SUITE_P(
    Table, ResendTest,
    ::testing::Values(ResendCase{"ProgramDroppedFourTimes", {Drop(kProgram, 0x0400, 4)}, true},
                      ResendCase{"ProgramRefusedFourTimes", {Refuse(kProgram, 0x0400, 4)}, true},
                      ResendCase{"VerifyRefusedFourTimes", {Refuse(kVerify, 0xFC00, 4)}, true},
                      ResendCase{"ProgramRefusedFiveTimes", {Refuse(kProgram, 0x0400, 5)}, false},
                      ResendCase{"ProgramDroppedFiveTimes", {Drop(kProgram, 0x2000, 5)}, false},
                      ResendCase{"VerifyDroppedFiveTimes", {Drop(kVerify, 0x8000, 5)}, false},
                      // The count starts again after every acknowledged kilobyte.
                      ResendCase{"FourOnTwoKilobytesInARow",
                                 {Drop(kProgram, 0x0000, 4), Refuse(kProgram, 0x0400, 4)},
                                 true},
                      // Nor is it carried from the last program kilobyte into the
                      // verification pass.
                      ResendCase{"FourOnLastProgramThenFourOnFirstVerify",
                                 {Refuse(kProgram, 0xFC00, 4), Drop(kVerify, 0x0000, 4)},
                                 true},
                      ResendCase{"FourOnLastProgramThenFiveOnFirstVerify",
                                 {Refuse(kProgram, 0xFC00, 4), Drop(kVerify, 0x0000, 5)},
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// A Vinculum that acknowledged a kilobyte but did not store it: the desk
// refuses that kilobyte's verification, and after five refusals the update
// fails without an end frame.
TEST_F(VinculumCableTest, KilobyteThatDoesNotVerifyFailsTheUpdate) {
  AttachDesk();
  vinculum->AddPlan(VinculumPlan{kProgram, 0x1000, VinculumFault::kForget, 1, 0});
  RunCable();
  EXPECT_TRUE(Showed(kError));
  EXPECT_FALSE(Showed(kUpdated));
  EXPECT_EQ(vinculum->Mismatches(), std::vector<uint32_t>(5, 0x1000));
  const std::vector<VinculumRequest> requests = vinculum->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), (VinculumRequest{kVerify, 0x1000, 0}));
  EXPECT_EQ(RowsShowing(AddressLine("Verifing", 0x1000)), 5);
  EXPECT_FALSE(vinculum->Finished());
  ExpectLinkClosed();
}

// Time limits: begin and end 1 s, a kilobyte 2 s per send. An answer just
// inside is taken; one just outside is not (begin and end fail at once, a
// kilobyte is sent again).
struct LimitCase {
  const char* name;
  VinculumStage stage;
  uint32_t address;
  uint64_t answer_after;  // from the request's last byte
  bool in_time;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class LimitTest : public VinculumCableTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitTest, AnswerJustInsideIsTakenJustOutsideIsNot) {
  const LimitCase& c = GetParam();
  AttachDesk();
  vinculum->AddPlan(VinculumPlan{c.stage, c.address, VinculumFault::kLate, 1, c.answer_after});
  // The kilobyte's second send stays unanswered, so that a late answer to
  // the first cannot stand in for it.
  const bool kilobyte = c.stage == kProgram || c.stage == kVerify;
  if (kilobyte) vinculum->AddPlan(Drop(c.stage, c.address, 5));
  StartProgram();
  ASSERT_TRUE(pc.PickMenu(103));
  ASSERT_TRUE(RunUntilText(kPushEnter));
  const std::vector<VinculumRequest> requests = vinculum->Requests();
  ASSERT_FALSE(requests.empty());
  std::vector<uint64_t> times;
  for (const VinculumRequest& r : requests)
    if (r.stage == c.stage && r.address == c.address) times.push_back(r.time);
  if (!kilobyte) {
    EXPECT_EQ(Showed(kUpdated), c.in_time);
    EXPECT_EQ(Showed(kError), !c.in_time);
    if (!c.in_time) {
      EXPECT_EQ(requests.back(), (VinculumRequest{c.stage, 0, 0}));
    }
  } else if (c.in_time) {
    // Taken: the kilobyte went out once and the update went on to its end.
    EXPECT_EQ(times.size(), 1u);
    EXPECT_TRUE(Showed(kUpdated));
  } else {
    // Not taken: sent again 2 s after the first send.
    ASSERT_GE(times.size(), 2u);
    EXPECT_NEAR(static_cast<double>(times[1] - times[0]), 2'000'000, 1'000);
  }
  ExpectLinkClosed();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LimitTest,
    ::testing::Values(LimitCase{"BeginJustInside", VinculumStage::kBegin, 0, 999'000, true},
                      LimitCase{"BeginJustOutside", VinculumStage::kBegin, 0, 1'001'000, false},
                      LimitCase{"EndJustInside", VinculumStage::kEnd, 0, 999'000, true},
                      LimitCase{"EndJustOutside", VinculumStage::kEnd, 0, 1'001'000, false},
                      LimitCase{"ProgramJustInside", kProgram, 0x0800, 1'999'000, true},
                      LimitCase{"ProgramJustOutside", kProgram, 0x0800, 2'001'000, false},
                      LimitCase{"VerifyJustInside", kVerify, 0x0800, 1'999'000, true},
                      LimitCase{"VerifyJustOutside", kVerify, 0x0800, 2'001'000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An acknowledgement that comes after its 2 s wait arrives while the resend
// of the same kilobyte is waited for. The desk numbers nothing, so after an
// accepted resend the rest of the resend's answer window is waited out and
// what came in it dropped: the late answer never stands in for a later
// request, here one that the desk never acknowledges.
struct LateAnswerCase {
  const char* name;
  VinculumStage late_stage;
  uint32_t late_address;
  uint64_t late_after;  // from the first send's last byte
  // A later request that the desk never answers (times 0: none).
  VinculumStage never_stage;
  uint32_t never_address;
  int never_times;
  // How long each opening of the traffic log by the receive thread takes (a
  // slow disk); 0: no time.
  uint64_t slow_log = 0;
};

void PrintTo(const LateAnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class LateAnswerTest : public VinculumCableTest,
                       public ::testing::WithParamInterface<LateAnswerCase> {};

TEST_P(LateAnswerTest, LateAnswerNeverStandsInForALaterRequest) {
  const LateAnswerCase& c = GetParam();
  AttachDesk();
  vinculum->AddPlan(
      VinculumPlan{c.late_stage, c.late_address, VinculumFault::kLate, 1, c.late_after});
  if (c.never_times > 0) vinculum->AddPlan(Drop(c.never_stage, c.never_address, c.never_times));
  if (c.slow_log > 0) kxp::SlowOpens("C:\\Work\\TEMP\\log.txt", c.slow_log);
  RunCable();

  const std::vector<VinculumRequest> requests = vinculum->Requests();
  std::vector<uint64_t> late_sends;
  for (const VinculumRequest& r : requests)
    if (r.stage == c.late_stage && r.address == c.late_address) late_sends.push_back(r.time);
  // Not answered within 2 s: sent once more, and that send answered.
  ASSERT_EQ(late_sends.size(), 2u);
  EXPECT_NEAR(static_cast<double>(late_sends[1] - late_sends[0]), 2'000'000, 1'000);
  if (c.never_times == 0) {
    EXPECT_TRUE(Showed(kUpdated));
    EXPECT_FALSE(Showed(kError));
    EXPECT_EQ(vinculum->Flash(), Rom());
    EXPECT_TRUE(vinculum->Finished());
  } else {
    EXPECT_TRUE(Showed(kError));
    EXPECT_FALSE(Showed(kUpdated));
    EXPECT_FALSE(vinculum->Finished());
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), (VinculumRequest{c.never_stage, c.never_address, 0}));
    // A kilobyte goes out five times before the update gives up; the end
    // frame is not repeated.
    const size_t sends = c.never_stage == VinculumStage::kEnd ? 1u : 5u;
    size_t seen = 0;
    for (const VinculumRequest& r : requests)
      seen += r.stage == c.never_stage && r.address == c.never_address;
    EXPECT_EQ(seen, sends);
  }
  EXPECT_EQ(vinculum->Violations(), std::vector<std::string>());
  ExpectLinkClosed();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LateAnswerTest,
    ::testing::Values(LateAnswerCase{"Kilobyte4LateAndVerify5000NeverAcknowledged", kProgram,
                                     0x1000, 2'300'000, kVerify, 0x5000, 5},
                      // The late answer comes just before the resend's window closes.
                      LateAnswerCase{"LateJustInsideTheResendsWindow", kProgram, 0x1000, 3'999'000,
                                     kProgram, 0x1400, 5},
                      // The receive thread reads the late answer 5 ms before the
                      // resend's window closes and stores it 5 ms after: its log
                      // entry takes 10 ms.
                      LateAnswerCase{"LateAnswerStoredAfterTheResendsWindowClosed", kProgram,
                                     0x1000, 3'995'000, kProgram, 0x1400, 5, 10'000},
                      LateAnswerCase{"LastProgramKilobyteLateAndFirstVerifyNeverAcknowledged",
                                     kProgram, 0xFC00, 2'300'000, kVerify, 0x0000, 5},
                      LateAnswerCase{"LastVerifyKilobyteLateAndEndNeverAcknowledged", kVerify,
                                     0xFC00, 2'300'000, VinculumStage::kEnd, 0, 1},
                      LateAnswerCase{"LateAnswerAloneStillUpdates", kProgram, 0x1000, 2'300'000,
                                     kProgram, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// What the wait costs: after an accepted resend the next request goes out
// when the resend's 2 s answer window has passed, not before and not
// later; a kilobyte acknowledged at its first send is followed at once.
struct WindowCase {
  const char* name;
  std::vector<VinculumPlan> plans;
  uint32_t address;      // of the kilobyte planned
  uint64_t gap_to_next;  // from its last send to the next request
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowTest : public VinculumCableTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowTest, NextRequestAfterTheResendsWindow) {
  const WindowCase& c = GetParam();
  AttachDesk();
  for (const VinculumPlan& plan : c.plans) vinculum->AddPlan(plan);
  RunCable();
  EXPECT_TRUE(Showed(kUpdated));
  const std::vector<VinculumRequest> requests = vinculum->Requests();
  size_t last = requests.size();
  for (size_t i = 0; i < requests.size(); ++i)
    if (requests[i].stage == kProgram && requests[i].address == c.address) last = i;
  ASSERT_LT(last + 1, requests.size());
  EXPECT_EQ(requests[last + 1], (VinculumRequest{kProgram, c.address + kKilobyte, 0}));
  EXPECT_NEAR(static_cast<double>(requests[last + 1].time - requests[last].time),
              static_cast<double>(c.gap_to_next), 1'000);
  ExpectLinkClosed();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowTest,
    ::testing::Values(
        WindowCase{"FirstSendAcknowledged", {}, 0x0800, 0},
        WindowCase{"ResendAfterADrop", {Drop(kProgram, 0x0800, 1)}, 0x0800, 2'000'000},
        WindowCase{"ResendAfterARefusal", {Refuse(kProgram, 0x0800, 1)}, 0x0800, 2'000'000},
        // The resend's own answer at the window's very end.
        WindowCase{"ResendAnsweredJustInsideItsWindow",
                   {Drop(kProgram, 0x0800, 1),
                    VinculumPlan{kProgram, 0x0800, VinculumFault::kLate, 1, 1'999'000}},
                   0x0800,
                   2'000'000}),
    [](const auto& info) { return std::string(info.param.name); });

// A desk that stops answering, or whose link breaks, fails the update in
// the pass where it happens; nothing reaches the desk afterwards.
struct BreakCase {
  const char* name;
  int step;  // of the desk's dialogue (begin 0, program k 1 + k, verify k 65 + k, end 129)
  Fault fault;
  size_t requests;  // the desk took in
};

void PrintTo(const BreakCase& c, std::ostream* os) {
  *os << c.name;
}

class BreakTest : public VinculumCableTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakTest, ErrorLineAndTheLinkClosed) {
  const BreakCase& c = GetParam();
  AttachDesk();
  desk->AddPlan(Plan{c.step, c.fault, 0, {}});
  if (c.fault == Fault::kSilent) {
    // Silent from this step on: every later answer is withheld as well.
    for (int step = c.step + 1; step < 140; ++step)
      desk->AddPlan(Plan{step, Fault::kSilent, 0, {}});
  }
  RunCable();
  EXPECT_TRUE(Showed(kError));
  EXPECT_FALSE(Showed(kUpdated));
  EXPECT_EQ(vinculum->Requests().size(), c.requests);
  ExpectLinkClosed();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BreakTest,
    ::testing::Values(BreakCase{"SilentFromBegin", 0, Fault::kSilent, 1},
                      // Five sends of program kilobyte 9, all heard, none answered.
                      BreakCase{"SilentFromProgramKilobyte", 10, Fault::kSilent, 15},
                      // The link breaks as kilobyte 9's answer would go out:
                      // the resends never reach the desk.
                      BreakCase{"LinkDropsAtProgramKilobyte", 10, Fault::kDropLink, 11},
                      BreakCase{"LinkDropsAtVerifyKilobyte", 70, Fault::kDropLink, 71},
                      BreakCase{"LinkDropsAtEnd", 129, Fault::kDropLink, 130}),
    [](const auto& info) { return std::string(info.param.name); });

// No desk: the connecting and not-found lines, no error line, nothing more.
struct NoDeskCase {
  const char* name;
  const char* command_line;
  double seconds;  // from the connecting line to the not-found line
};

void PrintTo(const NoDeskCase& c, std::ostream* os) {
  *os << c.name;
}

class NoDeskTest : public VinculumCableTest, public ::testing::WithParamInterface<NoDeskCase> {};

TEST_P(NoDeskTest, NotFoundLineAndNoErrorLine) {
  RunCable(GetParam().command_line);
  const uint64_t connecting = FirstShown("Connecting to ZANTIKO...");
  const uint64_t not_found = FirstShown("ZANTIKO not found");
  ASSERT_NE(not_found, UINT64_MAX);
  EXPECT_NEAR((not_found - connecting) / 1e6, GetParam().seconds, 0.01);
  EXPECT_FALSE(Showed(kError));
  EXPECT_FALSE(Showed("Begin..."));
  const std::vector<std::string> after = {"-----Vinculum Update-----", "Connecting to ZANTIKO...",
                                          "ZANTIKO not found", kPushEnter};
  std::vector<std::string> lines;
  for (const std::string& l : Lines())
    if (l.rfind("-----Vinculum", 0) == 0 || !lines.empty()) lines.push_back(l);
  EXPECT_EQ(lines, after);
  // The header goes into the traffic log only once the desk is found.
  EXPECT_EQ(Log().find("-----Vinculum Update-----"), std::string::npos);
  ExpectLinkClosed();
}

INSTANTIATE_TEST_SUITE_P(Table, NoDeskTest,
                         ::testing::Values(NoDeskCase{"Normal", "", 6.0},
                                           NoDeskCase{"Service", "ST", 8.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// In service mode the desk is also found under product 1.
TEST_F(VinculumCableTest, ServiceModeFindsTheDeskUnderProductOne) {
  desk = std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), kxtest::FastDesk());
  vinculum = kxdev::AddVinculumService(*desk, kxdev::InstantVinculumTiming());
  path = Attach(desk, kDeskVendor, 0x0001);
  RunCable("ST");
  EXPECT_TRUE(Showed(kUpdated));
  EXPECT_EQ(vinculum->Flash(), Rom());
  ExpectLinkClosed();
}

// A second run in the same program starts afresh: a new connection, an
// empty ring, the whole dialogue again.
TEST_F(VinculumCableTest, SecondRunUpdatesAgain) {
  AttachDesk();
  RunCable();
  ASSERT_TRUE(Showed(kUpdated));
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntil([&] { return kxop::ScreenText(pc).rfind("Process", 0) == 0; }));
  vinculum->LoadFlash(OldVinculum());
  ASSERT_TRUE(pc.PickMenu(103));
  ASSERT_TRUE(RunUntilText(kPushEnter));
  EXPECT_EQ(desk->Connections(), 2);
  EXPECT_EQ(vinculum->Requests().size(), 2 * FullDialogue().size());
  EXPECT_EQ(vinculum->Flash(), Rom());
  ExpectLinkClosed();
}

// The taskbar button counts every kilobyte twice, programmed and verified,
// and programming holds the PC awake from the first program request to the
// end; a kilobyte that does not verify turns the bar to its error state.
struct CableProgressCase {
  const char* name;
  bool forget_kilobyte;
  uint64_t last_value;
  std::vector<TBPFLAG> states;
};

class CableProgressTest : public VinculumCableTest,
                          public ::testing::WithParamInterface<CableProgressCase> {};

TEST_P(CableProgressTest, TaskbarCountsProgrammedAndVerifiedKilobytes) {
  const CableProgressCase& c = GetParam();
  AttachDesk();
  if (c.forget_kilobyte)
    vinculum->AddPlan(VinculumPlan{kProgram, 0x1000, VinculumFault::kForget, 1, 0});
  RunCable();
  EXPECT_EQ(Showed(kError), c.forget_kilobyte);
  kxtest::ExpectTaskbarProgress(pc.TaskbarCalls(), 2 * kKilobytes * kKilobyte, c.last_value,
                                c.states);
  EXPECT_EQ(pc.ExecutionStateCalls(),
            (std::vector<DWORD>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS}));
  EXPECT_EQ(pc.ShutdownBlockReason(), "");
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntilWaiting());
  EXPECT_EQ(pc.TaskbarCalls().back().state, TBPF_NOPROGRESS);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CableProgressTest,
    ::testing::Values(CableProgressCase{"Updated", false, 2 * kKilobytes* kKilobyte, {TBPF_NORMAL}},
                      // All 64 kilobytes programmed, the four before 0x1000 verified.
                      CableProgressCase{"KilobyteNotVerified",
                                        true,
                                        (kKilobytes + 4) * kKilobyte,
                                        {TBPF_NORMAL, TBPF_ERROR}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
