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

// The port's record: every send, every read's wait and every row line;
// reads take the scripted answer bytes, 0xFF once they are used up.
std::vector<Bytes> g_sent;
std::vector<uint32_t> g_waits;
std::deque<uint8_t> g_answers;
std::string g_steps;
std::vector<uint32_t> g_answered;
bool g_refuse_from_second = false;

void Send(const uint8_t* bytes, uint32_t count) {
  g_sent.emplace_back(bytes, bytes + count);
}

uint8_t Read(uint32_t wait_micros) {
  g_waits.push_back(wait_micros);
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

bool RowAccepted(uint32_t address) {
  g_answered.push_back(address);
  return !(g_refuse_from_second && g_answered.size() >= 2);
}

const BootPort kPort = {Send, Read, Step};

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

}  // namespace
