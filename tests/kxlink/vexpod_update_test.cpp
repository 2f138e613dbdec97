// Update Vexpod: the boot record through the Vexpod's boot program at 9600
// bit/s, every byte echoed, then the image through the loader at bus
// address 14 at 250 000 bit/s.
#include <algorithm>
#include <cstdio>

#include "tests/kxlink/vexpod_fixture.h"

namespace {

using kxdev::BusTransmission;
using kxdev::Bytes;
using kxdev::PeripheralRequest;
using kxdev::VexpodFault;
using kxdev::VexpodMisbehaviour;
using kxdev::VexpodStart;
using kxdev::VexpodStep;
using kxtest::VexpodFixture;

constexpr uint32_t kRow = 64;
constexpr uint32_t kImageSize = 2604;

// The 64-byte rows of the image, the last completed with 0xFF.
Bytes ImageRow(uint32_t at) {
  const std::vector<uint8_t> image = kxtest::VexpodImage();
  Bytes row(kRow, 0xFF);
  for (uint32_t i = 0; i < kRow && at + i < image.size(); ++i) row[i] = image[at + i];
  return row;
}

bool BlankRow(uint32_t at) {
  const Bytes row = ImageRow(at);
  return std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0xFF; });
}

std::vector<uint32_t> NonBlankRows() {
  std::vector<uint32_t> rows;
  for (uint32_t at = 0; at < kImageSize; at += kRow)
    if (!BlankRow(at)) rows.push_back(at);
  return rows;
}

// The loader's row packet for `at` as the bus carries it (every later 0x80
// doubled), built here from the image alone.
Bytes RowPacketOnBus(uint32_t at) {
  Bytes packet = {0x80, 0x2E, 0x02, 0, 0, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at)};
  const Bytes row = ImageRow(at);
  packet.insert(packet.end(), row.begin(), row.end());
  uint8_t sum = 0;
  for (size_t i = 1; i < packet.size(); ++i) sum = static_cast<uint8_t>(sum + packet[i]);
  packet.push_back(sum & 0x7F);
  Bytes bus = {packet[0]};
  for (size_t i = 1; i < packet.size(); ++i) {
    bus.push_back(packet[i]);
    if (packet[i] == 0x80) bus.push_back(0x80);
  }
  return bus;
}

// The loader's requests, readable in a failure message.
std::vector<std::string> Described(const std::vector<PeripheralRequest>& requests) {
  std::vector<std::string> out;
  const char* kinds[] = {"begin", "erase", "row", "end"};
  for (const PeripheralRequest& r : requests)
    out.push_back(std::string(kinds[r.kind]) + " " + std::to_string(r.value));
  return out;
}

// The whole flash after a good update: erased by the boot program, then the
// image's rows; 0xFF beyond the image.
std::vector<uint8_t> UpdatedFlash() {
  std::vector<uint8_t> flash(kxdev::kVexpodFlashSize, 0xFF);
  const std::vector<uint8_t> image = kxtest::VexpodImage();
  std::copy(image.begin(), image.end(), flash.begin());
  return flash;
}

class VexpodUpdateTest : public VexpodFixture {
 protected:
  void RunUpdate() {
    PickServiceCommand(kxtest::kUpdateVexpod);
    RunToEnd();
  }
  std::vector<Bytes> SentAt(uint32_t bit_rate) const {
    std::vector<Bytes> found;
    for (const BusTransmission& t : bus->Transmissions())
      if (t.bit_rate == bit_rate) found.push_back(t.bytes);
    return found;
  }
  // What the PC sent at 9600 bit/s after the first 55.
  std::vector<Bytes> SentAfterSync() const {
    std::vector<Bytes> slow = SentAt(kxdev::kVexpodBootRate);
    auto at = std::find(slow.begin(), slow.end(), Bytes{0x55});
    if (at == slow.end()) return {};
    return std::vector<Bytes>(at + 1, slow.end());
  }
};

// After the switch to 250 000 bit/s the PC pauses 20 000 us on top of the
// bridge's 30 000 us after every 0x04 frame, so that a loader that starts
// listening 30 to 50 ms after the switch still hears the begin: from the
// desk's taking the 0x04 frame to the begin's first byte on the bus lie
// both pauses and the begin's own 0x05 frame, no more.
TEST_F(VexpodUpdateTest, BeginComes20msAfterTheSwitchTo250000) {
  auto vexpod = AddVexpod(VexpodStart::kBootMode);
  RunUpdate();
  ASSERT_TRUE(vexpod->Finished());
  uint64_t switched = 0;
  for (const kxdev::Reception& w : desk->Received())
    if (w.bytes.size() >= 2 && w.bytes[0] == 0x80 && w.bytes[1] == 0x04) switched = w.time;
  ASSERT_NE(switched, 0u);
  EXPECT_EQ(bridge->BitRates().back(), 250000u);
  uint64_t begin = 0;
  for (const BusTransmission& t : bus->Transmissions())
    if (t.bit_rate == 250000 && t.start > switched) {
      begin = t.start;
      break;
    }
  ASSERT_NE(begin, 0u);
  EXPECT_GE(begin - switched, 50'000u);
  EXPECT_LT(begin - switched, 52'000u);
}

// The listens of the update in the bridge's 0x06 frames: one byte for
// 10 000 us for every 00, the AA and every echo (the waits of 20 000 us
// and 2 000 000 us are made of these), then the loader's ACKs of 4 bytes:
// begin 20 000 us, each row 260 000 us, end 20 000 us.
TEST_F(VexpodUpdateTest, EachAnswerIsListenedForItsOwnWindow) {
  AddVexpod(VexpodStart::kBootMode);
  RunUpdate();
  ASSERT_TRUE(Showed("Vexpod Updated"));
  using kxtest::Listen;
  std::vector<Listen> stage_two = {{4, 20'000}};
  stage_two.insert(stage_two.end(), NonBlankRows().size(), Listen{4, 260'000});
  stage_two.push_back({4, 20'000});
  const std::vector<Listen> listens = Listens();
  ASSERT_GT(listens.size(), stage_two.size() + 2 + 922);
  const size_t stage_one = listens.size() - stage_two.size();
  EXPECT_EQ(std::vector<Listen>(listens.begin() + stage_one, listens.end()), stage_two);
  for (size_t i = 0; i < stage_one; ++i) EXPECT_EQ(listens[i], (Listen{1, 10'000})) << i;
}

TEST_F(VexpodUpdateTest, FlashHoldsTheImageAfterBothStages) {
  auto vexpod = AddVexpod(VexpodStart::kBootMode);
  RunUpdate();

  EXPECT_EQ(kxtest::FirstDifference(vexpod->Flash()->Contents(), UpdatedFlash()), -1);
  EXPECT_TRUE(vexpod->Flash()->UnerasedWrites().empty());
  EXPECT_EQ(vexpod->Record(), kxtest::VexpodBootRecord());
  EXPECT_TRUE(vexpod->Finished());
  EXPECT_TRUE(vexpod->Violations().empty());
  std::vector<PeripheralRequest> requests = {{PeripheralRequest::kBegin, 0}};
  for (uint32_t row : NonBlankRows()) requests.push_back({PeripheralRequest::kProgram, row});
  requests.push_back({PeripheralRequest::kEnd, 0});
  EXPECT_EQ(Described(vexpod->Requests()), Described(requests));  // no erase among them
  // The bar: the boot record's bytes echoed, then the rows' bytes; the hold
  // from the 55 (the boot program erases) to the end.
  const uint64_t total = kxtest::VexpodBootRecord().size() + NonBlankRows().size() * 64;
  kxtest::ExpectTaskbarProgress(pc.TaskbarCalls(), total, total, {TBPF_NORMAL});
  EXPECT_EQ(pc.ExecutionStateCalls(),
            (std::vector<DWORD>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS}));

  // The first frame after connecting sets 9600 bit/s; no discovery at all.
  const Bytes wire = desk->ReceivedBytes();
  const Bytes set_9600 = {0x80, 0x04, 0x80, 0x80, 0x25, 0x00, 0x00, 0xD7};
  ASSERT_GE(wire.size(), set_9600.size());
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 8), set_9600);
  EXPECT_EQ(bridge->BitRates(), (std::vector<uint32_t>{9600, 250000}));
  EXPECT_EQ(bridge->Ends(), 1);
  const std::vector<Bytes> all = BusTransmissions();
  EXPECT_EQ(std::find(all.begin(), all.end(), Bytes({0x80, 0xE0, 0x60})), all.end());

  // Stage 1: the size 03 9A, then the record, one byte per 0x05 frame.
  std::vector<Bytes> expected = {{0x03}, {0x9A}};
  for (uint8_t b : kxtest::VexpodBootRecord()) expected.push_back({b});
  EXPECT_EQ(SentAfterSync(), expected);

  for (const char* shown : {"Disconnect Vexpod of KX-LINK, put jumper,",
                            " connect to KX-LINK port on ZANTIKO & switch "
                            "on Vexpod",
                            "Updating Vexpod...", "Bit-Rate-Adjustment...", "Deleting Flash...",
                            "Sending boot record...", "Programming Flash...", "Vexpod Updated",
                            "Switch off or disconnect of KX-LINK, remove jumper(s),",
                            " switch on or connect to KX-LINK...", "Disconnecting..."})
    EXPECT_TRUE(Showed(shown)) << shown;
  EXPECT_TRUE(Matching("...ERROR").empty());
  const std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) {
                           return l.find("-----Vexpod Update-----") != std::string::npos;
                         }),
            log.end());
}

// Rows start at 0, 64, ..., 2560; blank ones are neither shown nor sent, and
// the last holds the image's final 44 bytes and 20 bytes 0xFF.
TEST_F(VexpodUpdateTest, RowsOfSixtyFourBytesSkippingBlankOnes) {
  AddVexpod(VexpodStart::kBootMode);
  RunUpdate();
  const std::vector<Bytes> fast = SentAt(kxdev::kPeripheralRate);
  // begin, the rows, end
  ASSERT_EQ(fast.size(), NonBlankRows().size() + 2);
  EXPECT_EQ(fast.front(), (Bytes{0x80, 0x2E, 0x00, 0x2E}));
  EXPECT_EQ(fast.back(), (Bytes{0x80, 0x2E, 0x03, 0x31}));
  char line[48];
  for (uint32_t at = 0; at < kImageSize; at += kRow) {
    std::snprintf(line, sizeof line, "Programing address %08x...", at);
    const bool sent = std::find(fast.begin(), fast.end(), RowPacketOnBus(at)) != fast.end();
    EXPECT_EQ(Showed(line), !BlankRow(at)) << line;
    EXPECT_EQ(sent, !BlankRow(at)) << at;
  }
  EXPECT_EQ(Matching("Programing address ").size(), NonBlankRows().size());
  // The synthetic image has blank rows, and its last row is not blank.
  EXPECT_TRUE(BlankRow(512));
  ASSERT_FALSE(BlankRow(2560));
  const Bytes last = RowPacketOnBus(2560);
  EXPECT_EQ(std::count(fast.begin(), fast.end(), last), 1);
}

// The PC cannot tell an echo 0xFF from silence: a record byte 0xFF whose
// echo never comes passes, while silence for any other byte ends the update.
struct SilentEchoCase {
  const char* name;
  int record_byte;
  bool updated;
};

void PrintTo(const SilentEchoCase& c, std::ostream* os) {
  *os << c.name;
}

class SilentEchoTest : public VexpodUpdateTest,
                       public ::testing::WithParamInterface<SilentEchoCase> {};

TEST_P(SilentEchoTest, SilenceCountsAs0xFF) {
  const SilentEchoCase& c = GetParam();
  const bool is_ff = kxtest::VexpodBootRecord()[c.record_byte] == 0xFF;
  ASSERT_EQ(is_ff, c.updated) << "record byte " << c.record_byte;
  auto vexpod = AddVexpod(VexpodStart::kBootMode);
  vexpod->AddFault(
      VexpodFault{VexpodStep::kRecordEcho, c.record_byte, VexpodMisbehaviour::kSilent});
  RunUpdate();
  EXPECT_EQ(Showed("Vexpod Updated"), c.updated);
  EXPECT_EQ(Showed("...ERROR BOOT DATA..."), !c.updated);
}

INSTANTIATE_TEST_SUITE_P(Table, SilentEchoTest,
                         ::testing::Values(SilentEchoCase{"RecordByte0xFF", 39, true},
                                           SilentEchoCase{"RecordByteOtherThan0xFF", 40, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 00 sync is tried 40 times exactly, as for the peripherals' boot
// program: a Vexpod that answers only the 40th is updated, one that would
// answer the 41st never gets the 55.
struct VexpodSyncCase {
  const char* name;
  int answered_zero;  // the first 00 the Vexpod answers
  bool updated;
};

void PrintTo(const VexpodSyncCase& c, std::ostream* os) {
  *os << c.name;
}

class VexpodSyncTest : public VexpodUpdateTest,
                       public ::testing::WithParamInterface<VexpodSyncCase> {};

TEST_P(VexpodSyncTest, FortyZerosAtTheMost) {
  const VexpodSyncCase& c = GetParam();
  kxdev::VexpodTiming timing;
  timing.sync_zeros = c.answered_zero;
  AddVexpod(VexpodStart::kBootMode, 7, timing);
  RunUpdate();
  const std::vector<Bytes> slow = SentAt(kxdev::kVexpodBootRate);
  const auto sync = std::find(slow.begin(), slow.end(), Bytes{0x55});
  EXPECT_EQ(std::count(slow.begin(), sync, Bytes{0x00}), 40);
  EXPECT_EQ(sync != slow.end(), c.updated);
  EXPECT_EQ(Showed("Vexpod Updated"), c.updated);
  EXPECT_EQ(Showed("...ERROR It has not been received 0x00 after having sent 40 0x00..."),
            !c.updated);
}

INSTANTIATE_TEST_SUITE_P(Table, VexpodSyncTest,
                         ::testing::Values(VexpodSyncCase{"AnsweredAtTheFortieth", 40, true},
                                           VexpodSyncCase{"AnsweredFromTheFortyFirst", 41, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every diagnostic from a Vexpod that misbehaves in its own way; nothing is
// sent after the failed step, and the bridge stays at the bit rate of the
// stage that failed.
struct UpdateFailureCase {
  const char* name;
  VexpodFault fault;
  const char* label;
  int zeros;       // 00 bytes sent
  int after_sync;  // bytes sent at 9600 bit/s after the 55; -1: no 55
  int fast;        // packets sent at 250 000 bit/s
  std::vector<uint32_t> rates;
  int listens;  // -1: not counted
};

void PrintTo(const UpdateFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class VexpodUpdateFailureTest : public VexpodUpdateTest,
                                public ::testing::WithParamInterface<UpdateFailureCase> {};

TEST_P(VexpodUpdateFailureTest, EndsWithTheLabelOfTheFailedStep) {
  const UpdateFailureCase& c = GetParam();
  auto vexpod = AddVexpod(VexpodStart::kBootMode);
  vexpod->AddFault(c.fault);
  RunUpdate();

  EXPECT_TRUE(Showed(std::string("...ERROR ") + c.label + "...")) << c.label;
  EXPECT_EQ(Matching("...ERROR").size(), 1u);
  EXPECT_FALSE(Showed("Vexpod Updated"));
  EXPECT_FALSE(Showed("Switch off or disconnect of KX-LINK, remove jumper(s),"));
  const std::vector<Bytes> slow = SentAt(kxdev::kVexpodBootRate);
  const auto sync = std::find(slow.begin(), slow.end(), Bytes{0x55});
  EXPECT_EQ(std::count(slow.begin(), sync, Bytes{0x00}), c.zeros);
  if (c.after_sync < 0) {
    EXPECT_EQ(std::find(slow.begin(), slow.end(), Bytes{0x55}), slow.end());
  } else {
    EXPECT_EQ(SentAfterSync().size(), static_cast<size_t>(c.after_sync));
  }
  EXPECT_EQ(SentAt(kxdev::kPeripheralRate).size(), static_cast<size_t>(c.fast));
  ASSERT_FALSE(pc.TaskbarCalls().empty());
  EXPECT_EQ(pc.TaskbarCalls().back().state, TBPF_ERROR);
  // Held from the 55 on, when it went out.
  EXPECT_EQ(pc.ExecutionStateCalls(),
            c.after_sync < 0
                ? std::vector<DWORD>()
                : (std::vector<DWORD>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS}));
  EXPECT_EQ(bridge->BitRates(), c.rates);
  if (c.listens >= 0) {
    EXPECT_EQ(bridge->Listens(), c.listens);
  }
  EXPECT_EQ(bridge->Ends(), 1);
  EXPECT_TRUE(Showed("Disconnecting..."));
}

constexpr int kRecordFrames = 2 + 922;  // size bytes and the record
const std::vector<uint32_t> kStageOne = {9600};
const std::vector<uint32_t> kStageTwo = {9600, 250000};

INSTANTIATE_TEST_SUITE_P(
    Table, VexpodUpdateFailureTest,
    ::testing::Values(UpdateFailureCase{"NoAnswerToTheZeros",
                                        {VexpodStep::kSync, -1, VexpodMisbehaviour::kSilent},
                                        "It has not been received 0x00 after having sent 40 0x00",
                                        40,
                                        -1,
                                        0,
                                        kStageOne,
                                        40},
                      UpdateFailureCase{"WrongAnswerTo55",
                                        {VexpodStep::kSyncReply, 0, VexpodMisbehaviour::kWrongByte},
                                        "Response to 0x55 different of 0xaa",
                                        3,
                                        0,
                                        0,
                                        kStageOne,
                                        -1},
                      // The AA is awaited through 200 listens of 10 000 us.
                      UpdateFailureCase{"NoAnswerTo55",
                                        {VexpodStep::kSyncReply, 0, VexpodMisbehaviour::kSilent},
                                        "Response to 0x55 different of 0xaa",
                                        3,
                                        0,
                                        0,
                                        kStageOne,
                                        3 + 200},
                      UpdateFailureCase{"WrongEchoOfTheSizeHighByte",
                                        {VexpodStep::kSizeEcho, 0, VexpodMisbehaviour::kWrongByte},
                                        "BOOT SIZE",
                                        3,
                                        1,
                                        0,
                                        kStageOne,
                                        -1},
                      UpdateFailureCase{"NoEchoOfTheSizeLowByte",
                                        {VexpodStep::kSizeEcho, 1, VexpodMisbehaviour::kSilent},
                                        "BOOT SIZE",
                                        3,
                                        2,
                                        0,
                                        kStageOne,
                                        -1},
                      UpdateFailureCase{
                          "WrongEchoOfThe500thRecordByte",
                          {VexpodStep::kRecordEcho, 499, VexpodMisbehaviour::kWrongByte},
                          "BOOT DATA",
                          3,
                          2 + 500,
                          0,
                          kStageOne,
                          -1},
                      UpdateFailureCase{"NoEchoOfTheLastRecordByte",
                                        {VexpodStep::kRecordEcho, 921, VexpodMisbehaviour::kSilent},
                                        "BOOT DATA",
                                        3,
                                        kRecordFrames,
                                        0,
                                        kStageOne,
                                        -1},
                      UpdateFailureCase{"NoAckToBegin",
                                        {VexpodStep::kBegin, 0, VexpodMisbehaviour::kSilent},
                                        "UPDATATEmKXLcOMIENZO",
                                        3,
                                        kRecordFrames,
                                        1,
                                        kStageTwo,
                                        -1},
                      UpdateFailureCase{"AckForAnotherAddressToBegin",
                                        {VexpodStep::kBegin, 0, VexpodMisbehaviour::kOtherAddress},
                                        "UPDATATEmKXLcOMIENZO",
                                        3,
                                        kRecordFrames,
                                        1,
                                        kStageTwo,
                                        -1},
                      UpdateFailureCase{"NoAckToTheFourthRow",
                                        {VexpodStep::kRow, 3, VexpodMisbehaviour::kSilent},
                                        "UPDATATEmKXLpROGRAMARxBYTES",
                                        3,
                                        kRecordFrames,
                                        1 + 4,
                                        kStageTwo,
                                        -1},
                      UpdateFailureCase{"AckWithABadChecksumToTheFirstRow",
                                        {VexpodStep::kRow, 0, VexpodMisbehaviour::kBadChecksum},
                                        "UPDATATEmKXLpROGRAMARxBYTES",
                                        3,
                                        kRecordFrames,
                                        1 + 1,
                                        kStageTwo,
                                        -1},
                      UpdateFailureCase{"WrongAckToEnd",
                                        {VexpodStep::kEnd, 0, VexpodMisbehaviour::kWrongByte},
                                        "UPDATATEmKXLfIN",
                                        3,
                                        kRecordFrames,
                                        1 + 38 + 1,
                                        kStageTwo,
                                        -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Each wait of the update on both sides of its limit: an answer that comes
// just inside is taken, one just outside ends the update. The bridge keeps
// what the bus carried until a listen takes it, so a wait starts with the
// 0x05 frame: its pause (bytes x 100 + 30 000 us) adds to the listening.
// Echo: two listens of 10 000 us (+ 200 us for the answer each) from
// 30 100 us on, the echo leaving ~2 500 us after the frame: late by up to
// ~47 800 us. The AA: 200 listens, the 55's answer leaving ~2 200 us after
// the frame plus the erase: up to ~2 067 000 us in all. A row's ACK: one
// listen of 260 000 us after ~37 500 us, the ACK leaving ~3 300 us plus the
// row's work after the frame: work up to ~294 000 us. Begin and end: 20 000
// us after 30 400 us, the ACK ~420 us plus the work: up to ~49 900 us.
struct TimeLimitCase {
  const char* name;
  VexpodStep step;
  int index;
  uint64_t late_by;   // beyond the Vexpod's normal time
  const char* label;  // nullptr: the update succeeds
};

void PrintTo(const TimeLimitCase& c, std::ostream* os) {
  *os << c.name;
}

class VexpodTimeLimitTest : public VexpodUpdateTest,
                            public ::testing::WithParamInterface<TimeLimitCase> {};

TEST_P(VexpodTimeLimitTest, AnswerInsideIsTakenOutsideFails) {
  const TimeLimitCase& c = GetParam();
  auto vexpod = AddVexpod(VexpodStart::kBootMode);
  vexpod->AddFault(VexpodFault{c.step, c.index, VexpodMisbehaviour::kLate, c.late_by});
  RunUpdate();
  if (c.label == nullptr) {
    EXPECT_TRUE(Showed("Vexpod Updated"));
    EXPECT_TRUE(Matching("...ERROR").empty());
    EXPECT_EQ(kxtest::FirstDifference(vexpod->Flash()->Contents(), UpdatedFlash()), -1);
  } else {
    EXPECT_TRUE(Showed(std::string("...ERROR ") + c.label + "...")) << c.label;
    EXPECT_FALSE(Showed("Vexpod Updated"));
  }
}

// Times beyond the defaults of kxdev::VexpodTiming: echo 300, erase 400 000,
// begin and end 300, row 6 000.
INSTANTIATE_TEST_SUITE_P(
    Table, VexpodTimeLimitTest,
    ::testing::Values(
        TimeLimitCase{"RecordEchoJustInside", VexpodStep::kRecordEcho, 100, 45'000, nullptr},
        TimeLimitCase{"RecordEchoJustOutside", VexpodStep::kRecordEcho, 100, 50'000, "BOOT DATA"},
        TimeLimitCase{"SizeEchoJustInside", VexpodStep::kSizeEcho, 0, 45'000, nullptr},
        TimeLimitCase{"SizeEchoJustOutside", VexpodStep::kSizeEcho, 0, 50'000, "BOOT SIZE"},
        TimeLimitCase{"AaJustInside", VexpodStep::kSyncReply, 0, 2'040'000 - 400'000, nullptr},
        TimeLimitCase{"AaJustOutside", VexpodStep::kSyncReply, 0, 2'100'000 - 400'000,
                      "Response to 0x55 different of 0xaa"},
        TimeLimitCase{"BeginAckJustInside", VexpodStep::kBegin, 0, 45'000, nullptr},
        TimeLimitCase{"BeginAckJustOutside", VexpodStep::kBegin, 0, 55'000, "UPDATATEmKXLcOMIENZO"},
        TimeLimitCase{"RowAckJustInside", VexpodStep::kRow, 5, 285'000 - 6'000, nullptr},
        TimeLimitCase{"RowAckJustOutside", VexpodStep::kRow, 5, 305'000 - 6'000,
                      "UPDATATEmKXLpROGRAMARxBYTES"},
        TimeLimitCase{"EndAckJustInside", VexpodStep::kEnd, 0, 45'000, nullptr},
        TimeLimitCase{"EndAckJustOutside", VexpodStep::kEnd, 0, 55'000, "UPDATATEmKXLfIN"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
