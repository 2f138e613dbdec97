// Update Console against a running desk: the application-mode update from the
// menu to the desk's flash.
#include <regex>

#include "payloads/payloads.h"
#include "tests/console_update/update_fixture.h"

namespace {

using kxdev::DeskFirmware;
using kxdev::DeskRequest;
using kxdev::Fault;
using kxdev::Plan;
using kxtest::ExpectedFlash;
using kxtest::kDeskVendor;

const std::vector<int> kDefaultLanguages = {1, 0, 2, 3};
constexpr uint32_t kKilobyte = 1024;
// The desk's dialogue: the wake-up begin is step 0, the handshake's tries
// steps 1 to 4; erases and program requests follow the acknowledged try.
constexpr int kFirstErase = 2;

class AppUpdateTest : public kxtest::UpdateConsoleTest {
 protected:
  std::shared_ptr<DeskFirmware> AttachDesk(kxdev::DeskTiming timing = kxtest::FastDesk(),
                                           uint16_t product = 0x0003) {
    auto desk = std::make_shared<DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), timing);
    desk->Flash()->Load(kxtest::OldFirmware());
    Attach(desk, kDeskVendor, product);
    return desk;
  }
  // The requests the desk should see for the buffer: begin, 23 erases, the
  // non-blank kilobytes, end.
  static std::vector<DeskRequest> FullDialogue(const std::vector<uint8_t>& buffer, int begins) {
    std::vector<DeskRequest> requests(begins, DeskRequest{DeskRequest::kBegin, 0, 0});
    for (uint32_t b = 0; b < 23; ++b) requests.push_back({DeskRequest::kErase, b, 0});
    for (uint32_t at : kxtest::NonBlankPieces(buffer, kKilobyte))
      requests.push_back({DeskRequest::kProgram, at, 0});
    requests.push_back({DeskRequest::kEnd, 0, 0});
    return requests;
  }

  // A kilobyte with bytes 0x80 goes out with each of them doubled; its
  // checksum makes the frame before escaping add up to zero.
  static void ExpectEscapedKilobyte(const DeskFirmware& desk, const std::vector<uint8_t>& buffer) {
    int checked = 0;
    for (const kxdev::Reception& r : desk.Received()) {
      if (r.bytes.size() < 7 || r.bytes[1] != 0x7F || r.bytes[2] != 0x02) continue;
      // The address as the desk reads it, after the doubled 0x80 are undone.
      std::vector<uint8_t> plain = {r.bytes[0]};
      for (size_t i = 1; i < r.bytes.size(); ++i) {
        plain.push_back(r.bytes[i]);
        if (r.bytes[i] == 0x80 && i + 1 < r.bytes.size() && r.bytes[i + 1] == 0x80) ++i;
      }
      const uint32_t at = plain[3] | plain[4] << 8 | plain[5] << 16 | plain[6] << 24;
      std::vector<uint8_t> frame = {0x80, 0x7F, 0x02};
      for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(at >> (8 * i)));
      frame.insert(frame.end(), buffer.begin() + at, buffer.begin() + at + kKilobyte);
      uint8_t sum = 0;
      for (uint8_t b : frame) sum = static_cast<uint8_t>(sum + b);
      frame.push_back(static_cast<uint8_t>(0x100 - sum));
      std::vector<uint8_t> wire = {frame[0]};
      for (size_t i = 1; i < frame.size(); ++i) {
        wire.push_back(frame[i]);
        if (frame[i] == 0x80) wire.push_back(0x80);
      }
      if (wire.size() == frame.size()) continue;
      ASSERT_EQ(r.bytes, wire) << "kilobyte at " << at;
      ++checked;
    }
    EXPECT_GT(checked, 0) << "the image has kilobytes with bytes 0x80";
  }

  // The log: the header line, then every write and every read in the
  // order and with the bytes that crossed the pipes.
  void ExpectTrafficLog(const DeskFirmware& desk) {
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "-----User Update-----");
    const std::regex entry("Time:([0-9a-f]{8}) (Mesa<-|->PC) Nbytes:([0-9]+) ((?:[0-9a-f]{2} )*)");
    std::vector<std::string> sent;
    std::string received;
    std::vector<uint32_t> sent_times, received_times;
    for (size_t i = 1; i < lines.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, entry)) << lines[i];
      EXPECT_EQ(std::stoul(m[3]) * 3, m[4].length()) << lines[i];
      const uint32_t time = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
      if (m[2] == "Mesa<-") {
        sent.push_back(m[4]);
        sent_times.push_back(time);
      } else {
        received += m[4];
        received_times.push_back(time);
      }
    }
    const std::vector<kxdev::Reception> writes = desk.Received();
    ASSERT_EQ(sent.size(), writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(sent[i], kxtest::HexList(writes[i].bytes.data(), writes[i].bytes.size()));
      // Logged just before the write.
      EXPECT_LE(static_cast<uint32_t>(writes[i].time - sent_times[i]), 200u);
    }
    std::string acks;
    for (size_t i = 0; i < desk.Requests().size(); ++i) acks += "80 7f 04 fd ";
    EXPECT_EQ(received, acks);
    EXPECT_TRUE(std::is_sorted(received_times.begin(), received_times.end()));
  }
};

TEST_F(AppUpdateTest, WholeUpdateLeavesTheWorkBufferInTheFlash) {
  // The desk's own timing: erases of a second and more, kilobytes in ms.
  auto desk = AttachDesk(kxdev::DeskTiming());
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  const std::vector<uint8_t> expected = ExpectedFlash(kDefaultLanguages);

  EXPECT_EQ(kxtest::FirstDifference(desk->Flash()->Contents(), expected), -1);
  EXPECT_TRUE(desk->Flash()->UnerasedWrites().empty());
  EXPECT_EQ(desk->Violations(), std::vector<std::string>());
  EXPECT_TRUE(desk->Finished());
  EXPECT_EQ(desk->Requests(), FullDialogue(expected, 2));
  // The image holds blank kilobytes before its last non-blank one; they
  // were skipped, and so were their address lines below.
  const std::vector<uint32_t> pieces = kxtest::NonBlankPieces(expected, kKilobyte);
  EXPECT_LT(pieces.size(), pieces.back() / kKilobyte + 1);
  ExpectEscapedKilobyte(*desk, expected);
  ExpectTrafficLog(*desk);

  // One address line per kilobyte sent, in order; the screen's lines in the
  // order of the update.
  std::vector<std::string> address_lines;
  char line[64];
  for (uint32_t at : kxtest::NonBlankPieces(expected, kKilobyte)) {
    std::snprintf(line, sizeof line, "Programing address %08x...", at);
    address_lines.push_back(line);
  }
  EXPECT_EQ(Matching("Programing address"), address_lines);
  std::vector<std::string> erase_lines;
  for (int b = 0; b < 23; ++b) erase_lines.push_back("Erasing Block " + std::to_string(b) + "...");
  EXPECT_EQ(Matching("Erasing Block"), erase_lines);
  const std::vector<std::string> order = {
      "-----User Update-----", "Connecting to ZANTIKO...", "Begin...", "Deleting Flash...",
      "Erasing Block 0...",    "Programming Flash...",     "End...",   "ZANTIKO Updated"};
  std::vector<std::string> seen;
  for (const std::string& l : Lines())
    if (std::find(order.begin(), order.end(), l) != order.end()) seen.push_back(l);
  EXPECT_EQ(seen, order);
  EXPECT_FALSE(Showed("ZANTIKO not found"));

  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntil([&] { return kxop::ScreenText(pc).rfind("Process", 0) == 0; }));
  EXPECT_EQ(desk->Connections(), 1);
}

// The handshake: a begin frame that wakes the desk (its answer is thrown
// away), then up to four tries, each 200 ms after the last.
struct HandshakeCase {
  const char* name;
  int answered_try;  // 1 to 4; 0: none
  Fault unanswered;  // what the tries before it get
};

void PrintTo(const HandshakeCase& c, std::ostream* os) {
  *os << c.name;
}

class HandshakeTest : public AppUpdateTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(HandshakeTest, AcceptsTheFirstAnsweredTryAndDropsStaleAnswers) {
  const HandshakeCase& c = GetParam();
  auto desk = AttachDesk();
  const int last_try = c.answered_try == 0 ? 4 : c.answered_try - 1;
  for (int step = 1; step <= last_try; ++step) desk->AddPlan(Plan{step, c.unanswered, 150'000, {}});
  if (c.answered_try != 0) {
    // The update stops at its first kilobyte: the erases are what matter.
    desk->AddPlan(Plan{1 + c.answered_try + 23, Fault::kSilent, 0, {}});
  }
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("...ERROR..."));
  const std::vector<DeskRequest> requests = desk->Requests();
  std::vector<DeskRequest> expected(c.answered_try == 0 ? 5 : 1 + c.answered_try,
                                    DeskRequest{DeskRequest::kBegin, 0, 0});
  if (c.answered_try != 0) {
    for (uint32_t b = 0; b < 23; ++b) expected.push_back({DeskRequest::kErase, b, 0});
    expected.push_back({DeskRequest::kProgram, 0, 0});
  }
  EXPECT_EQ(requests, expected);
  // A stale acknowledgement taken for an erase's would have sent the next
  // request while the desk was still erasing.
  EXPECT_EQ(desk->Violations(), std::vector<std::string>());
  EXPECT_EQ(Showed("Deleting Flash..."), c.answered_try != 0);
  if (c.answered_try != 0) {
    // Each try 200 ms after the one before it failed its 100 ms wait.
    for (int t = 2; t <= c.answered_try; ++t)
      EXPECT_NEAR(static_cast<double>(requests[t].time - requests[t - 1].time), 300'000, 1000)
          << "try " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandshakeTest,
    ::testing::Values(HandshakeCase{"FirstTry", 1, Fault::kSilent},
                      HandshakeCase{"SecondTry", 2, Fault::kSilent},
                      HandshakeCase{"ThirdTry", 3, Fault::kSilent},
                      HandshakeCase{"FourthTry", 4, Fault::kSilent},
                      HandshakeCase{"SecondTryAfterLateAnswer", 2, Fault::kLate},
                      HandshakeCase{"FourthTryAfterLateAnswers", 4, Fault::kLate},
                      HandshakeCase{"NoTryAnswered", 0, Fault::kSilent}),
    [](const auto& info) { return std::string(info.param.name); });

// A request without its acknowledgement ends the update with the error line;
// nothing is sent after it.
struct FailureCase {
  const char* name;
  int step;  // of the desk's dialogue
  Fault fault;
  uint64_t delay;
  std::vector<uint8_t> bytes;
  DeskRequest last;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class AppFailureTest : public AppUpdateTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AppFailureTest, ErrorLineAndNothingMoreSent) {
  const FailureCase& c = GetParam();
  auto desk = AttachDesk();
  desk->AddPlan(Plan{c.step, c.fault, c.delay, c.bytes});
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("...ERROR..."));
  const std::vector<DeskRequest> requests = desk->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), c.last);
  EXPECT_EQ(static_cast<int>(requests.size()), c.step + 1);
  EXPECT_FALSE(desk->Finished());
  EXPECT_FALSE(Showed("ZANTIKO Updated"));
  EXPECT_TRUE(Showed("...ERROR..."));
  ASSERT_TRUE(RunUntilText("Push [ENTER]"));
  EXPECT_EQ(desk->Requests().size(), requests.size());
}

constexpr int kFirstProgram = kFirstErase + 23;
const DeskRequest kErase5{DeskRequest::kErase, 5, 0};
const DeskRequest kProgram0{DeskRequest::kProgram, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Table, AppFailureTest,
    ::testing::Values(
        FailureCase{"EraseSilent", kFirstErase + 5, Fault::kSilent, 0, {}, kErase5},
        FailureCase{"EraseWrongBytes",
                    kFirstErase + 5,
                    Fault::kWrongBytes,
                    0,
                    {0x80, 0x7F, 0x05, 0xFC},
                    kErase5},
        FailureCase{"EraseAfterItsTime", kFirstErase + 5, Fault::kLate, 10'200'000, {}, kErase5},
        // 1 ms of programming + 439.1 ms: just beyond the 440 ms.
        FailureCase{"KilobyteAckLate", kFirstProgram, Fault::kLate, 439'100, {}, kProgram0},
        FailureCase{"KilobyteLinkDrops", kFirstProgram, Fault::kDropLink, 0, {}, kProgram0},
        FailureCase{"KilobyteShortAnswer",
                    kFirstProgram,
                    Fault::kWrongBytes,
                    0,
                    {0x80, 0x7F, 0x04},
                    kProgram0}),
    [](const auto& info) { return std::string(info.param.name); });

// The kilobyte's wait is 440 ms: an acknowledgement just inside it counts.
TEST_F(AppUpdateTest, KilobyteAckJustInTimeIsAccepted) {
  auto desk = AttachDesk();
  // At 439.5 ms: the simulated clock moves 100 us with every reading, and
  // the wait reads it before each of the four bytes.
  desk->AddPlan(Plan{kFirstProgram, Fault::kLate, 438'500, {}});
  desk->AddPlan(Plan{kFirstProgram + 1, Fault::kSilent, 0, {}});
  StartProgram();
  RunUpdate();
  ASSERT_TRUE(RunUntilText("...ERROR..."));
  const std::vector<DeskRequest> requests = desk->Requests();
  ASSERT_EQ(requests.size(), static_cast<size_t>(kFirstProgram + 2));
  EXPECT_EQ(requests.back().kind, DeskRequest::kProgram);
  EXPECT_NEAR(static_cast<double>(requests[kFirstProgram + 1].time - requests[kFirstProgram].time),
              439'500, 1000);
}

// The erase and end waits on both sides of their limits: an acknowledgement
// just inside lets the update go on to the end, one just outside fails it
// with nothing more sent. The desk needs `work` microseconds for the request
// before its planned lateness counts.
struct AckWaitCase {
  const char* name;
  bool end_request;    // else the erase of block 5
  uint64_t answer_at;  // after the request was sent
  bool accepted;
};

void PrintTo(const AckWaitCase& c, std::ostream* os) {
  *os << (c.end_request ? "end" : "erase of block 5") << ", answer at " << c.answer_at << " us, "
      << (c.accepted ? "accepted" : "refused");
}

class AckWaitTest : public AppUpdateTest, public ::testing::WithParamInterface<AckWaitCase> {};

TEST_P(AckWaitTest, AcknowledgementAgainstItsWait) {
  const AckWaitCase& c = GetParam();
  const kxdev::DeskTiming timing = kxtest::FastDesk();
  auto desk = AttachDesk(timing);
  const std::vector<uint8_t> expected = ExpectedFlash(kDefaultLanguages);
  const std::vector<DeskRequest> dialogue = FullDialogue(expected, kFirstErase);
  const int step = c.end_request ? static_cast<int>(dialogue.size()) - 1 : kFirstErase + 5;
  const uint64_t work = c.end_request ? timing.answer : timing.erase_small_block;
  desk->AddPlan(Plan{step, Fault::kLate, c.answer_at - work, {}});
  StartProgram();
  RunUpdate();
  if (c.accepted) {
    ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
    EXPECT_EQ(desk->Requests(), dialogue);
    EXPECT_EQ(kxtest::FirstDifference(desk->Flash()->Contents(), expected), -1);
    EXPECT_FALSE(Showed("...ERROR..."));
  } else {
    ASSERT_TRUE(RunUntilText("...ERROR..."));
    ASSERT_TRUE(RunUntilText("Push [ENTER]"));
    const std::vector<DeskRequest> requests = desk->Requests();
    EXPECT_EQ(requests, std::vector<DeskRequest>(dialogue.begin(), dialogue.begin() + step + 1));
    EXPECT_FALSE(Showed("ZANTIKO Updated"));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AckWaitTest,
                         ::testing::Values(AckWaitCase{"EraseJustInside", false, 10'199'500, true},
                                           AckWaitCase{"EraseJustOutside", false, 10'200'200,
                                                       false},
                                           AckWaitCase{"EndJustInside", true, 199'500, true},
                                           AckWaitCase{"EndJustOutside", true, 200'200, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
