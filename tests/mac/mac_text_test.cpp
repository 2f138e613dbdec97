// The digits of MAC texts and the stored proposal in "kx.ini".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "mac/mac_address.h"
#include "platform/pc.h"

namespace {

struct DigitCase {
  char digit, next;
};

void PrintTo(const DigitCase& c, std::ostream* os) {
  *os << c.digit;
}

class NextHexDigitTest : public ::testing::TestWithParam<DigitCase> {};

TEST_P(NextHexDigitTest, GivesTheNextUpperCaseDigit) {
  EXPECT_EQ(NextHexDigit(GetParam().digit), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Table, NextHexDigitTest,
                         ::testing::Values(DigitCase{'0', '1'}, DigitCase{'8', '9'},
                                           DigitCase{'9', 'A'}, DigitCase{'A', 'B'},
                                           DigitCase{'E', 'F'}, DigitCase{'F', '0'}),
                         [](const ::testing::TestParamInfo<DigitCase>& info) {
                           return std::string("From") + info.param.digit;
                         });

TEST(HexPairToByteTest, EveryPairOfUpperCaseDigits) {
  const char digits[] = "0123456789ABCDEF";
  for (int high = 0; high < 16; ++high)
    for (int low = 0; low < 16; ++low)
      EXPECT_EQ(HexPairToByte(digits[high], digits[low]), high * 16 + low)
          << digits[high] << digits[low];
}

struct AdvanceCase {
  const char* name;
  std::string stored, after;
};

void PrintTo(const AdvanceCase& c, std::ostream* os) {
  *os << c.name;
}

class AdvanceTest : public ::testing::TestWithParam<AdvanceCase> {
 protected:
  std::string Ini() {
    std::ifstream in(pc_.MapDrive('C') + "/Windows/kx.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  kxp::Pc pc_;
};

TEST_P(AdvanceTest, AddsOneAndSaves) {
  ResetMacState();
  std::ofstream(pc_.MapDrive('C') + "/Windows/kx.ini", std::ios::binary)
      << "[Kxsfupdt]\r\nMac=" << GetParam().stored << "\r\n";
  ReadMacSetting();
  ASSERT_TRUE(AdvanceMacSetting());
  char text[8];
  StoredMacText(text);
  EXPECT_EQ(std::string(text), GetParam().after);
  EXPECT_EQ(Ini(), "[Kxsfupdt]\r\nMac=" + GetParam().after + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdvanceTest,
    ::testing::Values(AdvanceCase{"LastDigit", "000000", "000001"},
                      AdvanceCase{"NineToA", "000009", "00000A"},
                      AdvanceCase{"CarryIntoThird", "0000FF", "000100"},
                      AdvanceCase{"CarryThroughAll", "FFFFFF", "000000"},
                      AdvanceCase{"CarryStopsAtFirstNonF", "12EFFF", "12F000"},
                      AdvanceCase{"SeventhCharacterKept", "00000F!", "000010!"}),
    [](const ::testing::TestParamInfo<AdvanceCase>& info) { return info.param.name; });

TEST(MacSettingTest, MissingFileGivesZerosAndAFailedWriteIsReported) {
  kxp::Pc pc;
  ResetMacState();
  ReadMacSetting();
  char text[8];
  StoredMacText(text);
  EXPECT_STREQ(text, "000000");
  pc.Fail({"WritePrivateProfileStringA", "kx.ini", 0, -1, ERROR_ACCESS_DENIED});
  EXPECT_FALSE(AdvanceMacSetting());
  StoredMacText(text);
  EXPECT_STREQ(text, "000001");  // advanced in memory all the same
  std::ifstream in(pc.MapDrive('C') + "/Windows/kx.ini");
  EXPECT_FALSE(in.good());
}

TEST(MacSettingTest, ALongValueKeepsSevenCharacters) {
  kxp::Pc pc;
  ResetMacState();
  std::ofstream(pc.MapDrive('C') + "/Windows/kx.ini") << "[Kxsfupdt]\nMac=0123456789\n";
  ReadMacSetting();
  char text[8];
  StoredMacText(text);
  EXPECT_STREQ(text, "0123456");
}

}  // namespace
