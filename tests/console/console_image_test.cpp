// The start-up check of the console image against its sum trailer.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console_image.h"
#include "payloads/payloads.h"
#include "tests/support/program.h"

namespace {

// Checks that the sum over the console image agrees with the two bytes stored right behind it. The
// embedded array holds image and trailer in one run, and this copy of both lets a test change a
// byte without touching the original. One table of cases alters single bytes and expects a
// refusal; a second feeds short made-up arrays to show how the sum wraps and which trailer byte
// comes first. The last test runs the start-up check itself on a program thread.
std::vector<uint8_t> ImageWithTrailer() {
  return std::vector<uint8_t>(kConsoleImage, kConsoleImage + kConsoleImageSize + 2);
}

// Needs a vector of kConsoleImageSize + 2 bytes. The trailer is passed separately and isn't part
// of the summed length.
bool Matches(const std::vector<uint8_t>& image) {
  return SumTrailerMatches(image.data(), kConsoleImageSize, image.data() + kConsoleImageSize);
}

TEST(ConsoleImageCheckTest, EmbeddedImageMatchesItsTrailer) {
  EXPECT_TRUE(Matches(ImageWithTrailer()));
}

// Offsets count from the image's first byte and run on into the trailer at kConsoleImageSize. A
// delta from 1 to 255 always changes the byte.
struct ChangedByte {
  uint32_t offset;
  int delta;
};

// Supplies the test names, which GoogleTest wants unique and free of punctuation. Offset 281298
// with delta 128 becomes "ImageByte281298Plus128".
std::string Name(const ChangedByte& c) {
  std::string where = c.offset < kConsoleImageSize    ? "ImageByte" + std::to_string(c.offset)
                      : c.offset == kConsoleImageSize ? "TrailerHighByte"
                                                      : "TrailerLowByte";
  return where + "Plus" + std::to_string(c.delta);
}

void PrintTo(const ChangedByte& c, std::ostream* os) {
  *os << Name(c);
}

class ChangedByteTest : public ::testing::TestWithParam<ChangedByte> {};

TEST_P(ChangedByteTest, FailsTheCheck) {
  std::vector<uint8_t> image = ImageWithTrailer();
  // The cast wraps within the byte, so 0xFF plus 1 gives 0. One image byte thus moves the sum by
  // at most 255 either way, too little to come round to the same 16-bit value.
  image[GetParam().offset] = static_cast<uint8_t>(image[GetParam().offset] + GetParam().delta);
  EXPECT_FALSE(Matches(image));
}

// First, middle and last image byte, both trailer bytes; the smallest and the
// largest change of a byte.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangedByteTest,
    ::testing::Values(ChangedByte{0, 1}, ChangedByte{0, 255}, ChangedByte{281298, 1},
                      ChangedByte{281298, 128}, ChangedByte{kConsoleImageSize - 1, 255},
                      ChangedByte{kConsoleImageSize - 1, 1}, ChangedByte{kConsoleImageSize, 1},
                      ChangedByte{kConsoleImageSize, 255}, ChangedByte{kConsoleImageSize + 1, 1},
                      ChangedByte{kConsoleImageSize + 1, 128}),
    [](const ::testing::TestParamInfo<ChangedByte>& info) { return Name(info.param); });

struct WrapCase {
  std::vector<uint8_t> bytes;
  uint8_t high, low;
  bool matches;
};

// "Sum12AD4_Trailer2AD4_Matches": the full byte sum, the trailer, the verdict.
std::string Name(const WrapCase& c) {
  // Kept in 32 bits so that the name shows the carry that the check drops, such as 12AD4 against a
  // trailer of 2AD4.
  uint32_t sum = 0;
  for (uint8_t b : c.bytes) sum += b;
  char text[64];
  std::snprintf(text, sizeof text, "Sum%X_Trailer%02X%02X_%s", static_cast<unsigned>(sum), c.high,
                c.low, c.matches ? "Matches" : "Refused");
  return text;
}

void PrintTo(const WrapCase& c, std::ostream* os) {
  *os << Name(c);
}

class SumWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(SumWrapTest, OnlyTheLow16BitsCount) {
  const WrapCase& c = GetParam();
  const uint8_t trailer[2] = {c.high, c.low};
  // The case without bytes passes a length of 0, where data() may be null. Its sum of 0 must match
  // a trailer of zeros.
  EXPECT_EQ(SumTrailerMatches(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), trailer),
            c.matches);
}

// The tail is added behind the repeated bytes: Bytes(257, 0xFF, {0x01}) has 258 bytes and sums to
// 65536, whose low 16 bits are 0.
std::vector<uint8_t> Bytes(size_t count, uint8_t value, std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> v(count, value);
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

// 300 x 0xFF = 76500 = 0x12AD4; 257 x 0xFF + 1 = 65536.
INSTANTIATE_TEST_SUITE_P(
    Table, SumWrapTest,
    ::testing::Values(WrapCase{Bytes(300, 0xFF), 0x2A, 0xD4, true},
                      WrapCase{Bytes(300, 0xFF), 0x2A, 0xD5, false},
                      WrapCase{Bytes(300, 0xFF), 0xD4, 0x2A, false},  // low byte first
                      WrapCase{Bytes(257, 0xFF, {0x01}), 0x00, 0x00, true},
                      WrapCase{Bytes(257, 0xFF), 0xFF, 0xFF, true},
                      WrapCase{Bytes(257, 0xFF), 0x00, 0x00, false},
                      WrapCase{Bytes(0, 0), 0x00, 0x00, true}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return Name(info.param); });

TEST(ConsoleImageCheckTest, EmbeddedImagePassesAtStartUp) {
  kxp::Pc pc;
  pc.Start([]() -> int {
    CheckConsoleImage();
    // An exit code of 7 shows that the check returned to its caller; had it ended the program,
    // this line would not be reached.
    return 7;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 7);
  EXPECT_TRUE(pc.MessageBoxes().empty());
}

}  // namespace
