// The boot program's steps over a port made here: what they send, what they
// read, and the desk's wait for a programming record at the row sizes used.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bootprog/boot_program.h"
#include "console/boot_update.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The port's record: every send, every read's wait, every pause and every
// row line, and all of them in order (`g_events`); reads take the scripted
// answer bytes, 0xFF once they are used up.
std::vector<Bytes> g_sent;
std::vector<uint32_t> g_waits;
std::deque<uint8_t> g_answers;
std::string g_steps;
std::vector<uint32_t> g_answered;
std::vector<uint32_t> g_pauses;
std::vector<std::string> g_events;
bool g_refuse_from_second = false;

void Send(const uint8_t* bytes, uint32_t count) {
  g_sent.emplace_back(bytes, bytes + count);
  g_events.push_back("send");
}

uint8_t Read(uint32_t wait_micros) {
  g_waits.push_back(wait_micros);
  g_events.push_back("read");
  if (g_answers.empty()) return 0xFF;
  const uint8_t byte = g_answers.front();
  g_answers.pop_front();
  return byte;
}

void Step(const char* format, uint32_t address) {
  char text[80];
  std::snprintf(text, sizeof text, format, address);
  g_steps += text;
}

void Pause(uint32_t micros) {
  g_pauses.push_back(micros);
  g_events.push_back("pause");
}

bool RowAccepted(uint32_t address) {
  g_answered.push_back(address);
  return !(g_refuse_from_second && g_answered.size() >= 2);
}

const BootPort kPort = {Send, Read, Step, Pause};

uint8_t Sum(const Bytes& bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

class BootProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    g_waits.clear();
    g_answers.clear();
    g_steps.clear();
    g_answered.clear();
    g_pauses.clear();
    g_events.clear();
    g_refuse_from_second = false;
  }
};

TEST_F(BootProgramTest, StartWantsE6WithinTheWait) {
  g_answers = {0xE6};
  EXPECT_TRUE(BootStart(kPort, 200000));
  EXPECT_EQ(g_sent, (std::vector<Bytes>{{0x55}}));
  EXPECT_EQ(g_waits, (std::vector<uint32_t>{200000}));
  g_answers = {0x06};
  EXPECT_FALSE(BootStart(kPort, 200000));
  EXPECT_FALSE(BootStart(kPort, 200000));  // nothing came
}

TEST_F(BootProgramTest, SelectionRecordsAddUpToZero) {
  const uint8_t code[4] = {'4', 'C', '0', '1'};
  BootSelectDevice(kPort, code);
  BootSelectClock(kPort, 0x01);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0], (Bytes{0x10, 0x04, '4', 'C', '0', '1', 0x14}));
  EXPECT_EQ(g_sent[1], (Bytes{0x11, 0x01, 0x01, 0xED}));
  EXPECT_EQ(Sum(g_sent[0]), 0);
  EXPECT_EQ(Sum(g_sent[1]), 0);
}

struct AnswerCase {
  const char* name;
  Bytes answers;
  BootAnswerKind kind;
  uint8_t byte;
  uint8_t status;
  size_t reads;
};

class AnswerTest : public BootProgramTest, public ::testing::WithParamInterface<AnswerCase> {};

// Only an error pair has its status read, with the status wait.
TEST_P(AnswerTest, TellsTheKindsApart) {
  const AnswerCase& c = GetParam();
  g_answers.assign(c.answers.begin(), c.answers.end());
  const BootAnswer answer = BootReadAnswer(kPort, kBootEraseError, 20000000, 10000);
  EXPECT_EQ(answer.kind, c.kind);
  EXPECT_EQ(answer.byte, c.byte);
  EXPECT_EQ(answer.status, c.status);
  ASSERT_EQ(g_waits.size(), c.reads);
  EXPECT_EQ(g_waits[0], 20000000u);
  if (c.reads == 2) {
    EXPECT_EQ(g_waits[1], 10000u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnswerTest,
    ::testing::Values(AnswerCase{"Accepted", {0x06, 0x11}, kBootAccepted, 0x06, 0, 1},
                      AnswerCase{"CommandError", {0xC0, 0x51}, kBootCommandError, 0xC0, 0x51, 2},
                      AnswerCase{"GeneralError", {0x80, 0x52}, kBootGeneral, 0x80, 0x52, 2},
                      AnswerCase{"OtherCommandsError", {0x90, 0x51}, kBootOther, 0x90, 0, 1},
                      AnswerCase{"Nothing", {}, kBootOther, 0xFF, 0, 1}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

// Rows of 4 bytes: 0..3 programmed, 4..7 blank and skipped, 8..9 the last
// row completed with 0xFF; then the end record.
TEST_F(BootProgramTest, ProgramsNonBlankRowsThenTheEndRecord) {
  const uint8_t image[10] = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00};
  EXPECT_TRUE(BootProgramRows(kPort, image, sizeof image, 4, RowAccepted));
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(g_sent[0], (Bytes{0x50, 0, 0, 0, 0, 1, 2, 3, 4, 0xA6}));
  EXPECT_EQ(g_sent[1], (Bytes{0x50, 0, 0, 0, 8, 0x80, 0x00, 0xFF, 0xFF, 0x2A}));
  EXPECT_EQ(g_sent[2], (Bytes{0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}));
  for (const Bytes& record : g_sent) EXPECT_EQ(Sum(record), 0);
  EXPECT_EQ(g_answered, (std::vector<uint32_t>{0, 8, kBootEndAddress}));
  EXPECT_EQ(g_steps,
            "128-byte programming (0x50), direccion: 0x00000000\n"
            "128-byte programming (0x50), direccion: 0x00000008\n"
            "128-byte programming (0x50), direccion: 0xffffffff\n");
}

TEST_F(BootProgramTest, StopsAtTheFirstRecordNotAccepted) {
  const uint8_t image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  g_refuse_from_second = true;
  EXPECT_FALSE(BootProgramRows(kPort, image, sizeof image, 4, RowAccepted));
  EXPECT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_answered, (std::vector<uint32_t>{0, 4}));
}

// The desk's wait for a record grows with its row: unit x 30000 / 128 +
// 200000 us, rounded down.
TEST(DeskBootRowWaitTest, AtTheRowSizesUsed) {
  EXPECT_EQ(DeskBootRowMicros(128), 230000u);
  EXPECT_EQ(DeskBootRowMicros(256), 260000u);
  EXPECT_EQ(DeskBootRowMicros(1000), 434375u);
  EXPECT_EQ(DeskBootRowMicros(kBootMaxRow), 1158593u);
}

// The bit-rate adjustment: 00, the pause, one read, at most 40 times; the
// first 00 read back ends it. Any other byte counts as no answer.
struct SyncCase {
  const char* name;
  Bytes answers;
  bool synchronised;
  size_t sends;
};

void PrintTo(const SyncCase& c, std::ostream* os) {
  *os << c.name;
}

class SyncTest : public BootProgramTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncTest, FortyTriesAtTheMost) {
  const SyncCase& c = GetParam();
  g_answers.assign(c.answers.begin(), c.answers.end());
  EXPECT_EQ(BootSynchronise(kPort, 20000, 10000), c.synchronised);
  EXPECT_EQ(g_sent, std::vector<Bytes>(c.sends, Bytes{kBootSync}));
  EXPECT_EQ(g_pauses, std::vector<uint32_t>(c.sends, 20000u));
  EXPECT_EQ(g_waits, std::vector<uint32_t>(c.sends, 10000u));
  std::vector<std::string> order;
  for (size_t i = 0; i < c.sends; ++i) order.insert(order.end(), {"send", "pause", "read"});
  EXPECT_EQ(g_events, order);
}

Bytes Silent(size_t reads, Bytes then = {}) {
  Bytes answers(reads, 0xFF);
  answers.insert(answers.end(), then.begin(), then.end());
  return answers;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyncTest,
    ::testing::Values(SyncCase{"AnsweredAtOnce", {0x00}, true, 1},
                      SyncCase{"ThirtyNineSilentThenAnswered", Silent(39, {0x00}), true, 40},
                      SyncCase{"FortySilent", Silent(40), false, 40},
                      // An answer after the 40th try comes too late.
                      SyncCase{"AnsweredAfterTheFortiethTry", Silent(40, {0x00}), false, 40},
                      SyncCase{"OtherBytesAreNoAnswer", Bytes(40, 0x55), false, 40},
                      SyncCase{"OtherByteThenAnswered", {0xE6, 0x00}, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BootSyncTextTest, NamesTheFortyTries) {
  EXPECT_EQ(kBootSyncTries, 40);
  EXPECT_STREQ(kBootNoSyncDiagnostic, "It has not been received 0x00 after having sent 40 0x00");
}

// The new bit-rate selection of each processor, built field by field.
struct BitRateCase {
  const char* name;
  BootBitRate bit_rate;
  Bytes record;
};

void PrintTo(const BitRateCase& c, std::ostream* os) {
  *os << c.name;
}

class BitRateTest : public BootProgramTest, public ::testing::WithParamInterface<BitRateCase> {};

TEST_P(BitRateTest, OneRecordThatAddsUpToZero) {
  const BitRateCase& c = GetParam();
  BootSelectBitRate(kPort, c.bit_rate);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0], c.record);
  EXPECT_EQ(Sum(g_sent[0]), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BitRateTest,
    ::testing::Values(
        // 250 000 bit/s, 12.00 MHz, two clock types, ratios 4 and 2.
        BitRateCase{"Desk",
                    {2500, 1200, 2, 4, 2},
                    {0x3F, 0x07, 0x09, 0xC4, 0x04, 0xB0, 0x02, 0x04, 0x02, 0x31}},
        // 250 000 bit/s, 16.00 MHz, one clock type, ratios 2 and 0.
        BitRateCase{"Peripheral",
                    {2500, 1600, 1, 2, 0},
                    {0x3F, 0x07, 0x09, 0xC4, 0x06, 0x40, 0x01, 0x02, 0x00, 0xA4}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only 06 is accepted; a path that reads no status byte reads one byte.
struct AcceptedCase {
  const char* name;
  Bytes answers;
  bool accepted;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) {
  *os << c.name;
}

class AcceptedTest : public BootProgramTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedTest, OneReadWithinTheWait) {
  const AcceptedCase& c = GetParam();
  g_answers.assign(c.answers.begin(), c.answers.end());
  EXPECT_EQ(BootAccepted(kPort, kBootEraseError, 60200000), c.accepted);
  EXPECT_EQ(g_waits, (std::vector<uint32_t>{60200000}));
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedTest,
                         ::testing::Values(AcceptedCase{"Ack", {0x06}, true},
                                           AcceptedCase{"CommandsErrorPair", {0xC0, 0x51}, false},
                                           AcceptedCase{"GeneralErrorPair", {0x80, 0x52}, false},
                                           AcceptedCase{"OtherByte", {0x15}, false},
                                           AcceptedCase{"Nothing", {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The inquiry reader: the code, the size, `data_reads` bytes of data, the
// count against the size, the checksum against the running sum.
struct InquiryCase {
  const char* name;
  uint8_t command;
  Bytes answers;
  size_t data_reads;
  bool code_good;
  bool count_good;
  bool checksum_good;
  size_t reads;  // of the port, checksum included
};

void PrintTo(const InquiryCase& c, std::ostream* os) {
  *os << c.name;
}

class InquiryTest : public BootProgramTest, public ::testing::WithParamInterface<InquiryCase> {};

TEST_P(InquiryTest, CodeCountAndChecksum) {
  const InquiryCase& c = GetParam();
  g_answers.assign(c.answers.begin(), c.answers.end());
  BootInquiry inquiry;
  ASSERT_EQ(BootBeginInquiry(kPort, c.command, 10000, &inquiry), c.code_good);
  EXPECT_EQ(inquiry.code, c.answers.empty() ? 0xFF : c.answers[0]);
  if (c.code_good) {
    Bytes data;
    for (size_t i = 0; i < c.data_reads; ++i) data.push_back(BootReadCounted(&inquiry));
    EXPECT_EQ(BootInquiryCountGood(inquiry), c.count_good);
    EXPECT_EQ(BootInquiryChecksumGood(&inquiry), c.checksum_good);
    // What was read is what came, in order, up to one byte past the size;
    // after that overrun 0xFF stands in.
    for (size_t i = 0; i < data.size(); ++i)
      EXPECT_EQ(data[i], i <= inquiry.size && 2 + i < c.answers.size() ? c.answers[2 + i] : 0xFF);
  }
  EXPECT_EQ(g_waits, std::vector<uint32_t>(c.reads, 10000u));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InquiryTest,
    ::testing::Values(
        // 0x21: two modes, 01 and 00; 31 03 02 01 00 sums to 0x37.
        InquiryCase{"Good",
                    kBootClockInquiry,
                    {0x31, 0x03, 0x02, 0x01, 0x00, 0xC9},
                    3,
                    true,
                    true,
                    true,
                    6},
        InquiryCase{"ChecksumOffByOne",
                    kBootClockInquiry,
                    {0x31, 0x03, 0x02, 0x01, 0x00, 0xCA},
                    3,
                    true,
                    true,
                    false,
                    6},
        // The unit inquiry: 37 02 00 80, checksum 47.
        InquiryCase{
            "UnitGood", kBootUnitInquiry, {0x37, 0x02, 0x00, 0x80, 0x47}, 2, true, true, true, 5},
        InquiryCase{"UnitChecksumOffByOne",
                    kBootUnitInquiry,
                    {0x37, 0x02, 0x00, 0x80, 0x48},
                    2,
                    true,
                    true,
                    false,
                    5},
        // Another code: the size is not read.
        InquiryCase{"OtherCode", kBootClockInquiry, {0x30, 0x03}, 0, false, false, false, 1},
        InquiryCase{"Silent", kBootClockInquiry, {}, 0, false, false, false, 1},
        // Fewer data than the size says: the count fails, whatever the
        // checksum of the bytes read says.
        InquiryCase{"ShortOfTheSize",
                    kBootClockInquiry,
                    {0x31, 0x03, 0x02, 0x01, 0xC9},
                    2,
                    true,
                    false,
                    true,
                    5},
        // More asked than the size allows: one read past it, then none.
        InquiryCase{"Overrun",
                    kBootClockInquiry,
                    {0x31, 0x01, 0x01, 0x02, 0x03, 0xCD},
                    4,
                    true,
                    false,
                    false,
                    5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
