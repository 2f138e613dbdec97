// The digits of MAC texts and the stored proposal in "kx.ini" and in the
// per-machine store, on a PC where the program runs as administrator (both
// files take the counter) unless a test says otherwise.
#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mac/mac_address.h"
#include "platform/pc.h"
#include "shell/hex_text.h"

namespace {

// One row of the successor table: a stored digit and the digit that must replace it when the
// counter steps.
struct DigitCase {
  char digit, next;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages
// instead of dumping the struct's bytes.
void PrintTo(const DigitCase& c, std::ostream* os) {
  *os << c.digit;
}

// The digit after another, as the stored counter counts: "F" goes to "0".
char NextHexDigit(char digit) {
  // For "F" this passes 16 to UpperHexDigit. The table expects "0" back, so the wrap has to happen
  // inside that function.
  return UpperHexDigit(static_cast<unsigned>(HexDigitValue(digit) + 1));
}

class NextHexDigitTest : public ::testing::TestWithParam<DigitCase> {};

TEST_P(NextHexDigitTest, GivesTheNextUpperCaseDigit) {
  EXPECT_EQ(NextHexDigit(GetParam().digit), GetParam().next);
}

// Covers steps within the decimal digits and within the letters, the jump in character code from
// "9" to "A", and the wrap from "F".
INSTANTIATE_TEST_SUITE_P(Table, NextHexDigitTest,
                         ::testing::Values(DigitCase{'0', '1'}, DigitCase{'8', '9'},
                                           DigitCase{'9', 'A'}, DigitCase{'A', 'B'},
                                           DigitCase{'E', 'F'}, DigitCase{'F', '0'}),
                         [](const ::testing::TestParamInfo<DigitCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a test
                           // name, and names must be unique. A hexadecimal digit meets the first
                           // rule and distinct rows the second.
                           return std::string("From") + info.param.digit;
                         });

// The byte of two hexadecimal digits, as the set frame takes it.
uint32_t HexPairToByte(char high, char low) {
  // There is no closing NUL here, so the length has to go along with the pointer.
  const char pair[2] = {high, low};
  uint32_t byte = 0;
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so compile
  // only in void functions.
  EXPECT_TRUE(ParseHexDigits(pair, 2, &byte)) << high << low;
  return byte;
}

// Runs all 256 pairs, which fixes the order of the digits: "1F" must give 1 * 16 + 15 = 31, not
// 241.
TEST(HexPairToByteTest, EveryPairOfUpperCaseDigits) {
  const char digits[] = "0123456789ABCDEF";
  for (int high = 0; high < 16; ++high)
    for (int low = 0; low < 16; ++low)
      EXPECT_EQ(HexPairToByte(digits[high], digits[low]), high * 16 + low)
          << digits[high] << digits[low];
}

// A stored value and the value expected after one advance. The name doubles as the test's name, so
// it must be unique and alphanumeric.
struct AdvanceCase {
  const char* name;
  std::string stored, after;
};

void PrintTo(const AdvanceCase& c, std::ostream* os) {
  *os << c.name;
}

kxp::PcOptions Administrator() {
  kxp::PcOptions options;
  options.elevated = true;
  return options;
}

// Binary mode keeps "\r\n" as it stands in the file. A file that can't be opened gives an empty
// string, which SaveTest relies on to show that nothing was written.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class AdvanceTest : public ::testing::TestWithParam<AdvanceCase> {
 protected:
  // The fixture is built anew for each row, so every row gets its own Pc with administrator
  // rights.
  AdvanceTest() : pc_(Administrator()) {}
  std::string Ini() {
    std::ifstream in(pc_.MapDrive('C') + "/Windows/kx.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  kxp::Pc pc_;
};

TEST_P(AdvanceTest, AddsOneAndSaves) {
  // The MAC state is reached through free functions and not through pc_, so it is reset here to
  // keep one row's value out of the next.
  ResetMacState();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before ReadMacSetting reads it.
  std::ofstream(pc_.MapDrive('C') + "/Windows/kx.ini", std::ios::binary)
      << "[Kxsfupdt]\r\nMac=" << GetParam().stored << "\r\n";
  ReadMacSetting();
  ASSERT_TRUE(AdvanceMacSetting());
  // Room for seven characters and the NUL; the row "00000F!" fills it completely.
  char text[8];
  StoredMacText(text);
  EXPECT_EQ(std::string(text), GetParam().after);
  EXPECT_EQ(Ini(), "[Kxsfupdt]\r\nMac=" + GetParam().after + "\r\n");
  EXPECT_EQ(ReadHost(pc_.MapDrive('C') + "/ProgramData/Kxsfupdt/kx.ini"),
            "[Kxsfupdt]\r\nMac=" + GetParam().after + "\r\n");
}

// The carry runs from the sixth digit leftwards. In "12EFFF" the three F become 0, E becomes F and
// stops the carry, and "12" stays, giving "12F000". "FFFFFF" wraps to zero and still counts as
// saved. A seventh character takes no part in the count.
INSTANTIATE_TEST_SUITE_P(
    Table, AdvanceTest,
    ::testing::Values(AdvanceCase{"LastDigit", "000000", "000001"},
                      AdvanceCase{"NineToA", "000009", "00000A"},
                      AdvanceCase{"CarryIntoThird", "0000FF", "000100"},
                      AdvanceCase{"CarryThroughAll", "FFFFFF", "000000"},
                      AdvanceCase{"CarryStopsAtFirstNonF", "12EFFF", "12F000"},
                      AdvanceCase{"SeventhCharacterKept", "00000F!", "000010!"}),
    [](const ::testing::TestParamInfo<AdvanceCase>& info) { return info.param.name; });

struct SaveCase {
  const char* name;
  bool elevated;
  // Calls that are made to fail during the save; an empty list lets them all through.
  std::vector<kxp::FailRule> rules;
  // The expected result of AdvanceMacSetting: true as soon as one of the two files takes the
  // value.
  bool saved;
  bool in_windows_folder, in_machine_folder;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTest, AnAdvanceIsSavedWhereverAFileTakesIt) {
  const SaveCase& c = GetParam();
  kxp::PcOptions options;
  options.elevated = c.elevated;
  kxp::Pc pc(options);
  ResetMacState();
  ReadMacSetting();
  char text[8];
  StoredMacText(text);
  EXPECT_STREQ(text, "000000");  // no file anywhere
  // The rules are added only after the setting has been read, so they affect the save and not the
  // starting value.
  for (const kxp::FailRule& rule : c.rules) pc.Fail(rule);
  EXPECT_EQ(AdvanceMacSetting(), c.saved);
  StoredMacText(text);
  EXPECT_STREQ(text, "000001");  // advanced in memory all the same
  const std::string ini = "[Kxsfupdt]\r\nMac=000001\r\n";
  EXPECT_EQ(ReadHost(pc.MapDrive('C') + "/Windows/kx.ini"), c.in_windows_folder ? ini : "");
  EXPECT_EQ(ReadHost(pc.MapDrive('C') + "/ProgramData/Kxsfupdt/kx.ini"),
            c.in_machine_folder ? ini : "");
}

// Both files are named "kx.ini", so this one rule refuses the two writes together.
const kxp::FailRule kIniRefused{"WritePrivateProfileStringA", "kx.ini", 0, -1, ERROR_ACCESS_DENIED};
// Without the folder's path the per-machine file can't be written, while an administrator's write
// to the Windows folder still succeeds.
const kxp::FailRule kFolderRefused{"SHGetFolderPathA", "", 0, -1, ERROR_ACCESS_DENIED};

INSTANTIATE_TEST_SUITE_P(
    Table, SaveTest,
    ::testing::Values(SaveCase{"AdministratorBoth", true, {}, true, true, true},
                      SaveCase{"StandardUserMachineFolderOnly", false, {}, true, false, true},
                      SaveCase{
                          "StandardUserNoFolder", false, {kFolderRefused}, false, false, false},
                      SaveCase{"AdministratorNoFolder", true, {kFolderRefused}, true, true, false},
                      SaveCase{"NeitherFileWrites", true, {kIniRefused}, false, false, false}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

// The result is the last three bytes of the address as a number, or -1 when the line sets none.
// Even FFFFFF stays positive in an int32_t, so -1 can't be mistaken for an address.
TEST(LedgerLineTest, TheAddressOfASetLine) {
  struct {
    const char* line;
    int32_t address;
  } const cases[] = {
      {"2026-03-14 09:30:05 set 00-1F-19-000100 before 00-1F-19-001234", 0x000100},
      {"2026-03-14 09:30:05 set 00-1F-19-ABCDEF before unknown", 0xABCDEF},
      {"2026-03-14 09:30:05 set 00-1f-19-abcdef before unknown", 0xABCDEF},
      {"2026-03-14 09:30:05 set 00-1F-19-FFFFFF", 0xFFFFFF},
      {"2026-03-14 09:30:06 confirmed 00-1F-19-000100", -1},
      {"2026-03-14 09:30:05 set 00-1F-18-000100 before unknown", -1},
      {"2026-03-14 09:30:05 set 00-1F-19-00010G before unknown", -1},
      {"2026-03-14 09:30:05 set 00-1F-19-00010", -1},
      // Words after the fields (the desk the address went to) are read past.
      {"2026-03-14 09:30:05 set 00-1F-19-000100 before unknown desk USB\\VID_1D2B&PID_0003\\1",
       0x000100},
      {"2026-03-14 09:30:05 set 00-1F-19-000100 desk 2", 0x000100},
      {"2026-03-14 09:30:05 set 00-1F-19-000100\r", 0x000100},
      // Seven digits are no address.
      {"2026-03-14 09:30:05 set 00-1F-19-0001000 before unknown", -1},
      {"", -1},
      {"set 00-1F-19-000100", -1},  // a line must have something before " set "
  };
  for (const auto& c : cases)
    EXPECT_EQ(LedgerSetAddress(c.line, std::strlen(c.line)), c.address) << c.line;
}

// Ten digits are stored and the first seven are kept, which is what fits in the eight-byte buffer
// with its NUL.
TEST(MacSettingTest, ALongValueKeepsSevenCharacters) {
  kxp::Pc pc;  // reading only
  ResetMacState();
  std::ofstream(pc.MapDrive('C') + "/Windows/kx.ini") << "[Kxsfupdt]\nMac=0123456789\n";
  ReadMacSetting();
  char text[8];
  StoredMacText(text);
  EXPECT_STREQ(text, "0123456");
}

}  // namespace
