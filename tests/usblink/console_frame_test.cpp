// Checksum, blank test and the reassembly of received console frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "usblink/console_frame.h"
#include "usblink/image_rows.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ChecksumCase {
  Bytes bytes;
  uint8_t sum;
};

// "Bytes807F00": the bytes summed.
std::string Name(const ChecksumCase& c) {
  // The result becomes part of a test name, where GoogleTest takes letters and digits but no
  // blanks or commas, so the bytes are joined without separators.
  if (c.bytes.empty()) return "NoBytes";
  std::string name = "Bytes";
  char hex[3];
  for (uint8_t b : c.bytes) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    name += hex;
  }
  return name;
}

void PrintTo(const ChecksumCase& c, std::ostream* os) {
  *os << Name(c);
}

class ChecksumTest : public ::testing::TestWithParam<ChecksumCase> {};

// The checksum is the byte that brings the sum to a multiple of 256: 0x80 + 0x7F + 0x04 is 0x103,
// and 0xFD more makes 0x200. Bytes that already add up to 0x200, and an empty list, give 0.
TEST_P(ChecksumTest, MakesTheFrameAddUpToZero) {
  const Bytes& b = GetParam().bytes;
  EXPECT_EQ(Checksum8(b.data(), static_cast<uint32_t>(b.size())), GetParam().sum);
}

INSTANTIATE_TEST_SUITE_P(Table, ChecksumTest,
                         ::testing::Values(ChecksumCase{{0x80, 0x7F, 0x00}, 0x01},
                                           ChecksumCase{{0x80, 0x00, 0x00}, 0x80},
                                           ChecksumCase{{0x80, 0x7F, 0x04}, 0xFD},
                                           ChecksumCase{{0x80, 0x00, 0x04}, 0x7C},
                                           ChecksumCase{{}, 0x00},
                                           ChecksumCase{{0xFF, 0xFF, 0x02}, 0x00}),
                         [](const ::testing::TestParamInfo<ChecksumCase>& info) {
                           return Name(info.param);
                         });

TEST(IsBlankTest, OnlyErasedBytes) {
  Bytes kilobyte(1024, 0xFF);
  EXPECT_TRUE(IsBlank(kilobyte.data(), 1024));
  // A count of zero is blank, whatever the pointer leads to.
  EXPECT_TRUE(IsBlank(kilobyte.data(), 0));
  // One cleared bit at the start, in the middle or at the very end must be enough, so the test
  // would catch a scan that stops early or skips a byte.
  for (size_t at : {size_t{0}, size_t{511}, size_t{1023}}) {
    Bytes one = kilobyte;
    one[at] = 0xFE;
    EXPECT_FALSE(IsBlank(one.data(), 1024)) << at;
  }
}

// Frames rebuilt from the wire bytes, each completed at nine bytes.
std::vector<Bytes> Rebuild(const Bytes& wire, uint32_t complete_at = 9) {
  FrameReassembly frame;
  ResetFrameReassembly(&frame);
  std::vector<Bytes> frames;
  for (uint8_t b : wire) {
    ReassembleByte(&frame, b);
    // Reassembly does not report the end of a frame. The caller has to watch the length after each
    // byte, take the frame and reset the state before the next one. Bytes of a frame still
    // incomplete when the wire data ends are not returned.
    if (frame.length == complete_at) {
      frames.emplace_back(frame.bytes, frame.bytes + frame.length);
      ResetFrameReassembly(&frame);
    }
  }
  return frames;
}

// The wire bytes contain doubled 0x80 data bytes, while the expected frames hold them once.
struct ReassemblyCase {
  const char* name;
  Bytes wire;
  std::vector<Bytes> frames;
};

void PrintTo(const ReassemblyCase& c, std::ostream* os) {
  *os << c.name;
}

class ReassemblyTest : public ::testing::TestWithParam<ReassemblyCase> {};

TEST_P(ReassemblyTest, RebuildsFrames) {
  EXPECT_EQ(Rebuild(GetParam().wire), GetParam().frames);
}

// The 0x80 at index 5 is data, so on the wire it is doubled and the nine bytes travel as ten. The
// last byte is the checksum: the first eight add up to 0x13C, and 0xC4 makes it 0x200.
const Bytes kMacReport = {0x80, 0x03, 0x00, 0x1F, 0x19, 0x80, 0x00, 0x01, 0xC4};

// A 0x80 followed by a different byte starts a frame, while 0x80 0x80 stands for one data byte. A
// doubled 0x80 before the first frame therefore starts nothing and is dropped with its neighbours.
// A new start in mid-frame discards what was collected: after 80 03 00 1F, the next 80 03 begins
// again at length 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ReassemblyTest,
    ::testing::Values(ReassemblyCase{"EscapedFrameStart",
                                     {0x80, 0x03, 0x00, 0x1F, 0x19, 0x80, 0x80, 0x00, 0x01, 0xC4},
                                     {kMacReport}},
                      ReassemblyCase{"BytesBeforeTheFirstFrameDropped",
                                     {0x11, 0x80, 0x80, 0x22, 0x80, 0x03, 0x00, 0x1F, 0x19, 0x80,
                                      0x80, 0x00, 0x01, 0xC4},
                                     {kMacReport}},
                      ReassemblyCase{"FrameStartAbandonsPartialFrame",
                                     {0x80, 0x03, 0x00, 0x1F, 0x80, 0x03, 0x00, 0x1F, 0x19, 0x80,
                                      0x80, 0x00, 0x01, 0xC4},
                                     {kMacReport}},
                      ReassemblyCase{"TwoFramesBackToBack",
                                     {0x80, 0x03, 0x00, 0x1F, 0x19, 0x80, 0x80, 0x00, 0x01, 0xC4,
                                      0x80, 0x03, 0x00, 0x1F, 0x19, 0x80, 0x80, 0x00, 0x01, 0xC4},
                                     {kMacReport, kMacReport}},
                      ReassemblyCase{"NothingButData", {0x01, 0x02, 0x03}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReassemblyStateTest, PersistsAcrossReads) {
  // A frame start at the end of one read pairs with the next read's byte.
  FrameReassembly frame;
  ResetFrameReassembly(&frame);
  for (uint8_t b : {0x80, 0x07, 0x01, 0x80}) ReassembleByte(&frame, b);
  // The last 0x80 is not stored yet, because its meaning depends on the byte after it. It only
  // sets the escape flag, and the length stays at the three bytes before it.
  EXPECT_EQ(frame.length, 3u);
  EXPECT_TRUE(frame.escape);
  ReassembleByte(&frame, 0x80);
  EXPECT_EQ(frame.length, 4u);
  EXPECT_EQ(frame.bytes[3], 0x80);
  EXPECT_FALSE(frame.escape);
}

TEST(ReassemblyStateTest, OverlongFrameIsAbandoned) {
  FrameReassembly frame;
  ResetFrameReassembly(&frame);
  ReassembleByte(&frame, 0x80);
  ReassembleByte(&frame, 0x07);
  // With the two bytes already stored, this runs 12 past the limit. The frame is dropped on the
  // way, and the remaining 0x01 bytes must not be collected, since no frame is open any more.
  for (uint32_t i = 0; i < kMaxReceivedFrame + 10; ++i) ReassembleByte(&frame, 0x01);
  EXPECT_EQ(frame.length, 0u);
  // A new frame start is enough to recover; no reset by the caller is needed.
  ReassembleByte(&frame, 0x80);
  ReassembleByte(&frame, 0x07);
  EXPECT_EQ(frame.length, 2u);
}

}  // namespace
