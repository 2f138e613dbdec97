// The next-step table: which row a printed failure finds, and the guide's
// copy of the table. (Every failure that any test drives the program into
// is held to the table by tests/support/program.cpp.)
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "shell/failure_advice.h"

namespace {

struct MatchCase {
  const char* pattern;
  const char* text;
  bool matches;
};
class FailureTextMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FailureTextMatchTest, StarStandsForAnyText) {
  EXPECT_EQ(MatchesFailureText(GetParam().pattern, GetParam().text), GetParam().matches)
      << GetParam().pattern << " ~ " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureTextMatchTest,
    ::testing::Values(MatchCase{"Erasing error", "Erasing error", true},
                      MatchCase{"Erasing error", "\nErasing error\n", true},
                      MatchCase{"Erasing error", "Erasing error!", false},
                      MatchCase{"Erasing error", "Erasing", false},
                      MatchCase{"* not found", "ZANTIKO not found", true},
                      MatchCase{"* not found", "x not found", true},
                      MatchCase{"* not found", "ZANTIKO not found here", false},
                      MatchCase{"Response Error: 0x* 0x*", "Response Error: 0x40 0x11", true},
                      MatchCase{"Response Error: 0x* 0x*", "Response Error: 0x40", false},
                      MatchCase{"...ERROR *...", "...ERROR BOOT SIZE...", true},
                      MatchCase{"...ERROR...", "...ERROR BOOT SIZE...", false}));

struct RowCase {
  const char* printed;
  const char* row;  // the text of the row it must find; nullptr: none
};
class FailureAdviceRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(FailureAdviceRowTest, TheMostParticularRowIsFound) {
  const FailureAdvice* advice = FailureAdviceFor(GetParam().printed);
  if (GetParam().row == nullptr) {
    EXPECT_EQ(advice, nullptr) << GetParam().printed;
    return;
  }
  ASSERT_NE(advice, nullptr) << GetParam().printed;
  EXPECT_STREQ(advice->text, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureAdviceRowTest,
    ::testing::Values(
        RowCase{"\n...ERROR...\n", "...ERROR..."},
        RowCase{"...ERROR BOOT DATA...", "...ERROR BOOT DATA..."},
        RowCase{"...ERROR SOMETHING NEW...", "...ERROR *..."},
        RowCase{"...ERROR It has not been received 0x00 after having sent 40 0x00...",
                "...ERROR It has not been received 0x00 after having sent 40 0x00..."},
        RowCase{"It has not been received 0x00 after having sent 40 0x00",
                "It has not been received 0x00 after having sent 40 0x00"},
        RowCase{"Response to the command 0x50 different of 0x06, 0xd0 y 0x80",
                "Response to the command 0x5* different of 0x06*"},
        RowCase{"Response to the command 0x43 different of 0x06, 0xc3 y 0x80: 0x11",
                "Response to the command 0x4* different of 0x*"},
        RowCase{"Response to the command 0x21 different of 0x31: 0x44",
                "Response to the command 0x* different of 0x*"},
        RowCase{"Response to command 0x21 different of 0x31",
                "Response to command 0x2* different of 0x3*"},
        RowCase{"ZANTIKO not found\n", "* not found"},
        RowCase{"ZANTIKO no conectad@\n", "* no conectad@"},
        RowCase{"No Remote connection to KX-LINK?\n", "No * connection to KX-LINK?"},
        RowCase{"USB stick: write-protected (Windows error 19)", "USB stick: write-protected*"},
        RowCase{"USB stick: write failed (Windows error 31)", "USB stick: *"},
        RowCase{"Error USB-Stick.  Try again\n", "Error USB-Stick.  Try again"},
        RowCase{"Something the table has never seen", nullptr}, RowCase{"", nullptr}));

TEST(FailureAdviceTest, EveryRowSaysItsCauseAndNextStepOnce) {
  size_t count = 0;
  const FailureAdvice* rows = FailureAdviceRows(&count);
  ASSERT_GT(count, 0u);
  std::set<std::string> texts;
  for (size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(texts.insert(rows[i].text).second) << "twice: " << rows[i].text;
    EXPECT_GT(std::strlen(rows[i].cause), 0u) << rows[i].text;
    EXPECT_GT(std::strlen(rows[i].next_step), 0u) << rows[i].text;
    // A row's own text finds that row, or one before it that is more
    // particular: never a later, more general one.
    const FailureAdvice* found = FailureAdviceFor(rows[i].text);
    if (std::strchr(rows[i].text, '*') == nullptr) {
      ASSERT_NE(found, nullptr) << rows[i].text;
      EXPECT_LE(found - rows, static_cast<std::ptrdiff_t>(i)) << rows[i].text;
    }
  }
}

// The guide carries the table as kxadvice prints it; after a change of the
// table, paste kxadvice's output into docs/technician_guide.txt.
TEST(FailureAdviceTest, TheGuideCarriesTheSameTable) {
  std::ifstream in(KX_SOURCE_DIR "/docs/technician_guide.txt", std::ios::binary);
  ASSERT_TRUE(in) << "docs/technician_guide.txt";
  std::stringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();
  const std::string start = "Each failure's text, its likely cause and the next step:\n\n";
  const size_t at = guide.find(start);
  ASSERT_NE(at, std::string::npos) << "the guide's \"When a command fails\" lost its opening";
  static char table[65536];
  const size_t length = FormatFailureAdviceTable(table, sizeof table);
  ASSERT_LT(length + 1, sizeof table);
  EXPECT_EQ(guide.substr(at + start.size(), length), std::string(table, length))
      << "run kxadvice and paste its output into the guide";
}

TEST(FailureAdviceTest, TheTableIsWrappedForTheGuide) {
  static char table[65536];
  const size_t length = FormatFailureAdviceTable(table, sizeof table);
  std::istringstream lines(std::string(table, length));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("\"", 0) != 0) {
      EXPECT_LE(line.size(), 76u) << line;
    }
  }
}

TEST(FailureAdviceTest, TooSmallABufferEndsAtAWholeRow) {
  char small[300];
  const size_t length = FormatFailureAdviceTable(small, sizeof small);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::string(small, length).substr(length - 2), "\n\n");
  EXPECT_EQ(std::strlen(small), length);
}

}  // namespace
