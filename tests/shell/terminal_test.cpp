// TermPrintf's format grammar, scrolling and the end of the buffer.
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "shell/window_state.h"
#include "shell/terminal.h"
#include "tests/support/program.h"

namespace {

// The terminal keeps its cells, cursor and window pointer in globals, so without this reset one
// test would start from the text and cursor of the one before. After SetUp the screen is blank and
// the cursor is 0, which lets a test compare absolute cell numbers: row r starts at 80 * r, and
// the last row at 2800.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTerminalState();
    g_main_window = nullptr;  // no window: nothing to repaint
    ClearScreen();
  }
  static std::string Row(int r) { return kxtest::BufferRow(r); }
  static std::string RowStart(int r, size_t n) { return Row(r).substr(0, n); }
  // Fills the buffer without a line break: every string is exactly one row long, so the cursor
  // wraps by itself and ends at kTermCells, with no scroll yet. Letters repeat after 26 rows (rows
  // 0 and 26 are both 'A'), but neighbouring rows differ, so a shift by one row shows.
  static void FillAllRows() {
    for (int r = 0; r < kTermRows; ++r) {
      std::string line(kTermColumns, static_cast<char>('A' + r % 26));
      TermPrintf("%s", line.c_str());
    }
  }
};

// The call is stored as a function because a variadic argument list cannot be kept as table data.
// The length of the expected text also serves as the expected cursor movement.
struct FormatCase {
  const char* name;
  std::function<int()> print;
  std::string expected;
};

// GoogleTest finds this overload by argument type and shows the case's name in messages instead of
// the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class FormatTest : public TerminalTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, PrintsExactly) {
  const FormatCase& c = GetParam();
  int advanced = c.print();
  // The two extra blanks catch output that runs past the expected text: "05" must read back as
  // "05" and two spaces.
  EXPECT_EQ(RowStart(0, c.expected.size() + 2), c.expected + "  ");
  // Printing starts at cell 0 and no case wraps or scrolls, so the return value, the cursor and
  // the text length must be the same number.
  EXPECT_EQ(advanced, static_cast<int>(c.expected.size()));
  EXPECT_EQ(g_cursor, static_cast<int>(c.expected.size()));
}

// Widths pad but do not cut, and zero fill goes between sign and digits: -42 in "%05d" gives
// "-0042". Text ignores the zero flag, and unsigned values ignore the plus flag. A conversion the
// grammar lacks is printed as written and takes no argument, so in "%lu|%u" the 7 goes to "%u". A
// character uses the low byte of its argument: 0x141 prints as 0x41, "A". Line breaks inside a
// "%s" argument are stored as cells, unlike those in the format itself.
INSTANTIATE_TEST_SUITE_P(
    Grammar, FormatTest,
    ::testing::Values(
        FormatCase{"ZeroFilledHex", [] { return TermPrintf("%08x", 0x1A2Bu); }, "00001a2b"},
        FormatCase{"TwoDigitHex", [] { return TermPrintf("%02x", 5u); }, "05"},
        FormatCase{"TwoDigitUnsigned", [] { return TermPrintf("%02u", 7u); }, "07"},
        FormatCase{"WidthNeverCuts", [] { return TermPrintf("%3u", 12345u); }, "12345"},
        FormatCase{"HexZero", [] { return TermPrintf("%x", 0u); }, "0"},
        FormatCase{"UpperHex", [] { return TermPrintf("%X", 255u); }, "FF"},
        FormatCase{"HexAllDigits", [] { return TermPrintf("%x", 0xDEADBEEFu); }, "deadbeef"},
        FormatCase{"UnsignedZero", [] { return TermPrintf("%u", 0u); }, "0"},
        FormatCase{"UnsignedMax", [] { return TermPrintf("%u", 4294967295u); }, "4294967295"},
        FormatCase{"UnsignedRightAligned", [] { return TermPrintf("%5u", 42u); }, "   42"},
        FormatCase{"UnsignedLeftAligned", [] { return TermPrintf("%-5u|", 42u); }, "42   |"},
        FormatCase{"TextRight", [] { return TermPrintf("%5s", "ab"); }, "   ab"},
        FormatCase{"TextLeft", [] { return TermPrintf("%-5s|", "ab"); }, "ab   |"},
        FormatCase{"TextZeroFlagFillsSpaces", [] { return TermPrintf("%05s", "ab"); }, "   ab"},
        FormatCase{"TextWiderThanField", [] { return TermPrintf("%2s", "abcd"); }, "abcd"},
        FormatCase{"NegativeLeft", [] { return TermPrintf("%-4d|", -5); }, "-5  |"},
        FormatCase{"PlusFlag", [] { return TermPrintf("%+4d", 5); }, "  +5"},
        FormatCase{"PlusFlagNegative", [] { return TermPrintf("%+4d", -5); }, "  -5"},
        FormatCase{"NegativeRight", [] { return TermPrintf("%4d", -5); }, "  -5"},
        FormatCase{"PlusZero", [] { return TermPrintf("%+d", 0); }, "+0"},
        FormatCase{"MostNegative", [] { return TermPrintf("%d", INT_MIN); }, "-2147483648"},
        FormatCase{"NegativeZeroFill", [] { return TermPrintf("%05d", -42); }, "-0042"},
        FormatCase{"SignFillsNothingWhenDigitsReachWidth", [] { return TermPrintf("%2d", -15); },
                   "-15"},
        FormatCase{"PlusIgnoredForUnsigned", [] { return TermPrintf("%+3u", 5u); }, "  5"},
        FormatCase{"LongIsLiteralArgumentKept", [] { return TermPrintf("%lu|%u", 7u); }, "%lu|7"},
        FormatCase{"UnknownConversionLiteral", [] { return TermPrintf("%5q"); }, "%5q"},
        FormatCase{"FlagAndWidthLiteral", [] { return TermPrintf("%-12z"); }, "%-12z"},
        FormatCase{"TrailingPercent", [] { return TermPrintf("abc%"); }, "abc%"},
        FormatCase{"PercentPercent", [] { return TermPrintf("100%%"); }, "100%"},
        FormatCase{"Character", [] { return TermPrintf("<%c>", 'Z'); }, "<Z>"},
        FormatCase{"CharacterLowByte", [] { return TermPrintf("%c", 0x141); }, "A"},
        FormatCase{"WidthIsNotForCharacters", [] { return TermPrintf("%3c", 'x'); }, "%3c"},
        FormatCase{"CodePageBytes", [] { return TermPrintf("versi\xA2n"); }, "versi\xA2n"},
        FormatCase{"TextKeepsLineBreakAsCharacter", [] { return TermPrintf("[%s]", "a\nb\rc"); },
                   "[a\nb\rc]"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(TerminalTest, LineBreakInLastRowScrollsEverythingUp) {
  FillAllRows();  // 36 rows of 80: the cursor stands behind the last cell
  ASSERT_EQ(g_cursor, kTermCells);
  // The rows are copied before the break, since scrolling moves the cells within the same buffer.
  std::string old_row1 = Row(1), old_row35 = Row(35);
  TermPrintf("\n");
  // 2800 is 35 * 80, the start of the last row. The full last row and the break after it cost one
  // scroll together, not two.
  EXPECT_EQ(g_cursor, 2800);
  EXPECT_EQ(Row(0), old_row1);
  EXPECT_EQ(Row(34), old_row35);
  EXPECT_EQ(Row(35), std::string(80, ' '));
}

TEST_F(TerminalTest, LineBreakFromLastRowMidLineScrollsOnce) {
  g_cursor = 2800 + 10;
  // Painting row 0 straight into the buffer leaves the cursor at column 10 of the last row, and
  // the marks disappear only if the break scrolls.
  std::memset(g_screen, 'x', 80);
  TermPrintf("\n");
  EXPECT_EQ(g_cursor, 2800);
  EXPECT_NE(Row(0), std::string(80, 'x'));
}

TEST_F(TerminalTest, TwoLineBreaksInMidRowLeaveOneEmptyRow) {
  // The first break moves the cursor from 3 to 80, the second from 80 to 160, so row 1 stays
  // blank.
  TermPrintf("abc\n\ndef");
  EXPECT_EQ(RowStart(0, 3), "abc");
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(RowStart(2, 3), "def");
}

TEST_F(TerminalTest, LineBreakAtColumnZeroAdvancesOneRow) {
  TermPrintf("\n");
  EXPECT_EQ(g_cursor, 80);
}

TEST_F(TerminalTest, CarriageReturnGoesToRowStartWithoutClearing) {
  // The text runs from cell 80 to 86, the carriage return goes back to 80 and "XY" overwrites two
  // cells, which leaves "cdef" standing and the cursor at 82.
  TermPrintf("\nabcdef\rXY");
  EXPECT_EQ(RowStart(1, 6), "XYcdef");
  EXPECT_EQ(g_cursor, 82);
}

TEST_F(TerminalTest, LongLineContinuesInNextRowAndItsBreakSkipsBeyond) {
  TermPrintf("\n\n");
  // Starting at cell 160, 83 letters fill row 2 and put three in row 3. The break then goes on
  // from row 3, where the text ended, to cell 320.
  std::string line(83, 'L');
  TermPrintf("%s\n", line.c_str());
  EXPECT_EQ(Row(2), std::string(80, 'L'));
  EXPECT_EQ(RowStart(3, 4), "LLL ");
  EXPECT_EQ(g_cursor, 4 * 80);
}

TEST_F(TerminalTest, OutputAtEndOfBufferScrollsFirstAndNeverOverflows) {
  FillAllRows();
  std::string last = Row(35);
  // The output is 1 + 30 = 31 characters, so the cursor goes from 2880 to 2831 and the return
  // value is -49. Callers get a cursor difference, which can be negative after a scroll.
  int advanced = TermPrintf("X%30s", "tail");
  // The old last row moved up; the new text starts the fresh last row.
  EXPECT_EQ(Row(34), last);
  EXPECT_EQ(Row(35).substr(0, 31), "X" + std::string(26, ' ') + "tail");
  EXPECT_EQ(g_cursor, 2800 + 31);
  EXPECT_EQ(advanced, g_cursor - kTermCells);  // scrolled: less than written
}

TEST_F(TerminalTest, HugeFieldWidthStaysInsideBuffer) {
  FillAllRows();
  // The width does not fit in 32 bits. The test leaves open how far the padding goes and holds the
  // cursor to the last row, its end included.
  TermPrintf("%99999999999u", 1u);
  EXPECT_GE(g_cursor, 2800);
  EXPECT_LE(g_cursor, kTermCells);
}

TEST_F(TerminalTest, ReturnsCursorDifference) {
  TermPrintf("abc");
  // One character is written, but the cursor goes from 3 to 80, and that distance is what is
  // returned.
  EXPECT_EQ(TermPrintf("\n"), 77);
}

TEST_F(TerminalTest, ClearScreenFillsSpacesAndHomesCursor) {
  TermPrintf("hello\nworld");
  ClearScreen();
  EXPECT_EQ(g_cursor, 0);
  for (int r = 0; r < kTermRows; ++r) EXPECT_EQ(Row(r), std::string(80, ' '));
}

TEST(PickMessageTest, ChoosesTextOfMessageLanguage) {
  // Both languages share one array, split by the zero byte after the first text. The second text
  // starts at offset 5, four letters plus that zero, and the pointer comparisons show that the
  // result points into the pair and is no copy.
  static const char kPair[] = "Hola\0Hello";
  g_message_language = 0;
  EXPECT_STREQ(PickMessage(kPair), "Hola");
  EXPECT_EQ(PickMessage(kPair), kPair);
  g_message_language = 1;
  EXPECT_STREQ(PickMessage(kPair), "Hello");
  EXPECT_EQ(PickMessage(kPair), kPair + 5);
}

}  // namespace
