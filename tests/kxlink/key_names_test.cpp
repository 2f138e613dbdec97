// The key name table against its rules: ON, s1 to s48 plain, with the up
// arrow and with the down arrow, and the names of codes 145 to 264 as the
// Remote's key list gives them (arrows written as arrows,
// the bytes 0x02 and 0x01 in the table).
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <map>
#include <sstream>
#include <string>

#include "kxlink/key_names.h"
#include "kxlink/live_tests.h"

namespace {

const std::string kUp = "\x02";
const std::string kDown = "\x01";

// "145 WH↑, 146 WH↓, ..." as listed, one "<code> <name>" per comma.
const char kListedNames[] =
    "145 WH↑, 146 WH↓, 147 LV↑, 148 LV↓, 149 +%, 150 -%, 151 TB↑, "
    "152 TB↓, 153 <-TB, 154 TB->, 155 ↑↑, 156 ↓↓, 157 <-<-, "
    "158 ->->, 159 SM↑, 160 SM↓, 161 GM↑, 162 GM↓, 163 0, 164 1, "
    "165 2, 166 3, 167 4, 168 5, 169 6, 170 7, 171 8, 172 9, 173 C, 174 ., "
    "175 CHANNEL, 176 FIXTURE, 177 POS, 178 DIM, 179 COL, 180 GOB, "
    "181 SHAPE, 182 BEAM, 183 XTRA, 184 CUE, 185 PART, 186 GROUP, "
    "187 EFFECT, 188 PAGE, 189 MACRO, 190 RELEASE, 191 RST, 192 THRU, "
    "193 EXCEPT, 194 @, 195 PARAM, 196 REC, 197 MODIFY, 198 CALL, 199 TEST, "
    "200 COPY, 201 NEXT, 202 INVERT, 203 FLIP, 204 ASSIGNx, 205 ASSIGNy, "
    "206 GOx, 207 GOy, 208 PAUSEx, 209 PAUSEy, 210 BACKx, 211 BACKy, "
    "212 PSbACKx, 213 LOAD, 214 PRIO, 215 STEP, 216 PAUSE-B, 217 FLmT, "
    "218 FINE, 219 FANoUT, 220 INSERT, 221 DELETE, 222 WHEEL, 223 EDT+, "
    "224 ST↓↓, 225 s#↓↓, 226 X↓↓, 227 X↑, 228 X↓, 229 Y↑, "
    "230 Y↓, 231 1B, 232 2B, 233 3B, 234 4B, 235 5B, 236 6B, 237 7B, "
    "238 8B, 239 9B, 240 0B, 241 BANK+, 242 BANK-, 243 BANKS, 244 ENDjUMP, "
    "245 LNtM, 246 OPTIONS, 247 EXAM, 248 HOME, 249 PREV, 250 ↓, 251 ↑, "
    "252 <-, 253 ->, 254 MENU, 255 ENTER, 256 EXIT, 257 MONITOR, 258 MON-, "
    "259 MON+, 260 WINDOW↑, 261 WINDOW↓, 262 WINDOWok, 263 PALs, "
    "264 LIBs";

// The list as a map from code to name, the arrows turned into their bytes.
std::map<int, std::string> ListedNames() {
  std::map<int, std::string> names;
  std::string list = kListedNames;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(", ", at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    const size_t space = item.find(' ');
    std::string name = item.substr(space + 1);
    for (const auto& [arrow, byte] : {std::pair<std::string, std::string>{"↑", kUp}, {"↓", kDown}})
      for (size_t p; (p = name.find(arrow)) != std::string::npos;)
        name.replace(p, arrow.size(), byte);
    names[std::stoi(item.substr(0, space))] = name;
    at = end + 2;
  }
  return names;
}

TEST(KeyNameTest, CodeZeroIsOn) {
  EXPECT_STREQ(KeyName(0), "ON");
}

struct SliderRange {
  const char* name;
  int first_code;  // of s1
  std::string suffix;
};

// Failures name the case, not its bytes.
void PrintTo(const SliderRange& c, std::ostream* os) {
  *os << c.name;
}

class SliderNameTest : public ::testing::TestWithParam<SliderRange> {};

TEST_P(SliderNameTest, FortyEightNamesInOrder) {
  const SliderRange& r = GetParam();
  for (int n = 1; n <= 48; ++n)
    EXPECT_EQ(KeyName(static_cast<uint16_t>(r.first_code + n - 1)),
              "s" + std::to_string(n) + r.suffix)
        << "code " << r.first_code + n - 1;
}

INSTANTIATE_TEST_SUITE_P(Table, SliderNameTest,
                         ::testing::Values(SliderRange{"Plain", 1, ""},
                                           SliderRange{"UpArrow", 49, kUp},
                                           SliderRange{"DownArrow", 97, kDown}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyNameTest, ListedNamesOfCodes145To264) {
  const std::map<int, std::string> listed = ListedNames();
  ASSERT_EQ(listed.size(), 120u);
  EXPECT_EQ(listed.begin()->first, 145);
  EXPECT_EQ(listed.rbegin()->first, 264);
  for (const auto& [code, name] : listed)
    EXPECT_EQ(KeyName(static_cast<uint16_t>(code)), name) << "code " << code;
}

TEST(KeyNameTest, EveryNameHasOneToEightBytes) {
  for (int code = 0; code < kKeyNameCount; ++code) {
    const size_t length = std::strlen(KeyName(static_cast<uint16_t>(code)));
    EXPECT_GE(length, 1u) << "code " << code;
    EXPECT_LE(length, 8u) << "code " << code;
  }
}

struct UnnamedCase {
  const char* name;
  uint16_t code;
  const char* shown;
};

// Failures name the case, not its bytes.
void PrintTo(const UnnamedCase& c, std::ostream* os) {
  *os << c.name;
}

class UnnamedKeyTest : public ::testing::TestWithParam<UnnamedCase> {};

// Codes without a name show their number, as long as a name at most; the
// table is never read beyond its end (AddressSanitizer watches).
TEST_P(UnnamedKeyTest, ShowsTheCodeNumber) {
  EXPECT_STREQ(KeyName(GetParam().code), GetParam().shown);
  EXPECT_LE(std::strlen(KeyName(GetParam().code)), 8u);
}

INSTANTIATE_TEST_SUITE_P(Table, UnnamedKeyTest,
                         ::testing::Values(UnnamedCase{"FirstBeyondTheTable", 265, "code 265"},
                                           UnnamedCase{"WorkedCode400", 400, "code 400"},
                                           UnnamedCase{"HighestOfTheFormula", 638, "code 638"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyBytesCase {
  const char* name;
  uint8_t k, s;
  uint16_t code;
  uint8_t state;
};

// Failures name the case, not its bytes.
void PrintTo(const KeyBytesCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyEventBytesTest : public ::testing::TestWithParam<KeyBytesCase> {};

TEST_P(KeyEventBytesTest, CodeAndState) {
  const KeyBytesCase& c = GetParam();
  EXPECT_EQ(KeyCode(c.k, c.s), c.code);
  EXPECT_EQ(KeyState(c.s), c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyEventBytesTest,
    ::testing::Values(KeyBytesCase{"WorkedS37Down", 0x05, 0x21, 133, 1},
                      KeyBytesCase{"On", 0x00, 0x00, 0, 0},
                      KeyBytesCase{"BeyondTheTable", 0x10, 0x60, 400, 0},
                      KeyBytesCase{"Highest", 0xFE, 0x7F, 638, 1},
                      // Only bits 5 and 6 of S move the code, only bit 0 is the state.
                      KeyBytesCase{"OtherBitsOfSIgnored", 0x21, 0x9E, 33, 0},
                      KeyBytesCase{"Bit6Alone", 0x08, 0x41, 264, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
