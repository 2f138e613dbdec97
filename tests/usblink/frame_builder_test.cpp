// The frame builder: fields at their offsets, in their byte order, and the
// Checksum8 that makes a frame add up to zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "console/console_app_update.h"
#include "console/vinculum_update.h"
#include "usblink/frame_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the first `length` bytes into a vector so that a mismatch prints both byte lists;
// `length` must not exceed the buffer.
Bytes Written(const uint8_t* buffer, uint32_t length) {
  return Bytes(buffer, buffer + length);
}

// Adds up in unsigned int, as the 0u start value sets the type, and keeps the low eight bits: a
// total of 0x200 gives 0.
uint8_t Sum(const Bytes& bytes) {
  return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

TEST(FrameBuilderTest, ConsoleFrameStartsWithFrameStartAndCommand) {
  uint8_t buffer[8] = {};
  FrameWriter writer = StartConsoleFrame(buffer, 0x7F);
  EXPECT_EQ(Written(buffer, writer.length), (Bytes{0x80, 0x7F}));
}

TEST(FrameBuilderTest, LittleEndianFieldPutsLowByteFirst) {
  uint8_t buffer[16] = {};
  FrameWriter writer = StartConsoleFrame(buffer, 0x06);
  PutByte(&writer, 0x01);
  PutLittleEndian32(&writer, 0x12345678);
  EXPECT_EQ(Written(buffer, writer.length), (Bytes{0x80, 0x06, 0x01, 0x78, 0x56, 0x34, 0x12}));
}

TEST(FrameBuilderTest, BigEndianFieldPutsHighByteFirst) {
  uint8_t buffer[16] = {};
  // StartRecord puts nothing in front, unlike StartConsoleFrame with its 0x80 and command, so 0x50
  // is the first byte.
  FrameWriter writer = StartRecord(buffer);
  PutByte(&writer, 0x50);
  PutBigEndian32(&writer, 0x12345678);
  EXPECT_EQ(Written(buffer, writer.length), (Bytes{0x50, 0x12, 0x34, 0x56, 0x78}));
}

struct SealedCase {
  const char* name;
  uint8_t command;
  // What stands between the command and the checksum; empty for a command without fields.
  Bytes fields;
  Bytes frame;
};

class SealedFrameTest : public ::testing::TestWithParam<SealedCase> {};

// Frames the program sends, as the desk expects them byte for byte.
TEST_P(SealedFrameTest, SealsWithTheChecksumThatMakesTheFrameAddUpToZero) {
  const SealedCase& c = GetParam();
  uint8_t buffer[32] = {};
  FrameWriter writer = StartConsoleFrame(buffer, c.command);
  // With no fields data() may be null, so PutBytes has to cope with a null pointer and length 0.
  PutBytes(&writer, c.fields.data(), static_cast<uint32_t>(c.fields.size()));
  const uint32_t length = SealWithChecksum8(&writer);
  EXPECT_EQ(length, c.frame.size());
  EXPECT_EQ(Written(buffer, length), c.frame);
  // Checks the table row itself, so a mistyped expected frame shows up as well.
  EXPECT_EQ(Sum(c.frame), 0);
}

// The checksum is the two's complement of the sum before it. UpdateEnd: 0x80 + 0x7F + 0x03 =
// 0x102, low byte 0x02, so 0xFE follows.
INSTANTIATE_TEST_SUITE_P(
    Frames, SealedFrameTest,
    ::testing::Values(SealedCase{"BridgeEnd", 0x08, {}, {0x80, 0x08, 0x78}},
                      SealedCase{"UpdateBegin", 0x7F, {0x00}, {0x80, 0x7F, 0x00, 0x01}},
                      SealedCase{"UpdateEnd", 0x7F, {0x03}, {0x80, 0x7F, 0x03, 0xFE}},
                      SealedCase{"VinculumBegin", 0x00, {0x00}, {0x80, 0x00, 0x00, 0x80}},
                      SealedCase{"MacRequest", 0x02, {}, {0x80, 0x02, 0x7E}}),
    [](const ::testing::TestParamInfo<SealedCase>& info) { return info.param.name; });

TEST(FrameBuilderTest, BridgeBitRateFrameCarriesTheRateLowByteFirst) {
  uint8_t buffer[8] = {};
  FrameWriter writer = StartConsoleFrame(buffer, 0x04);
  PutLittleEndian32(&writer, 250000);  // 0x0003D090
  EXPECT_EQ(SealWithChecksum8(&writer), 7u);
  // 0x80 + 0x04 + 0x90 + 0xD0 + 0x03 = 0x1E7, and 0xE7 + 0x19 = 0x100, hence the last byte.
  EXPECT_EQ(Written(buffer, 7), (Bytes{0x80, 0x04, 0x90, 0xD0, 0x03, 0x00, 0x19}));
}

TEST(FrameBuilderTest, KilobyteFrameHasAddressLowByteFirstDataAndChecksum) {
  Bytes kilobyte(kFrameKilobyte);
  // The step of 7 is odd, so the values repeat only after 256 bytes; data shifted by a few places
  // would not compare equal.
  for (uint32_t i = 0; i < kFrameKilobyte; ++i) kilobyte[i] = static_cast<uint8_t>(i * 7 + 1);
  Bytes frame(kKilobyteFrameLength + 1, 0xEE);  // one guard byte past the end
  BuildKilobyteFrame(frame.data(), 0x7F, 0x02, 0x0001FC00, kilobyte.data());
  // Seven bytes of header (0x80, command, one byte, four of address), 1024 of data and one
  // checksum.
  EXPECT_EQ(kKilobyteFrameLength, 1032u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 7),
            (Bytes{0x80, 0x7F, 0x02, 0x00, 0xFC, 0x01, 0x00}));
  EXPECT_EQ(Bytes(frame.begin() + 7, frame.begin() + 7 + kFrameKilobyte), kilobyte);
  EXPECT_EQ(Sum(Bytes(frame.begin(), frame.begin() + kKilobyteFrameLength)), 0);
  // The guard keeps its 0xEE only if the builder stops at the checksum.
  EXPECT_EQ(frame[kKilobyteFrameLength], 0xEE);
}

// ---- frames of a command and one code byte

// Sealed at compile time: the acknowledgements are constants of the headers.
static_assert(kConsoleAck[3] == 0xFD);
static_assert(kVinculumAck[3] == 0x7C);

struct CodeFrameCase {
  const char* name;
  CodeFrame frame;
  Bytes expected;
};

void PrintTo(const CodeFrameCase& c, std::ostream* os) {
  *os << c.name;
}

class CodeFrameTest : public ::testing::TestWithParam<CodeFrameCase> {};

TEST_P(CodeFrameTest, FrameStartCommandCodeAndChecksum8) {
  const CodeFrameCase& c = GetParam();
  EXPECT_EQ(Bytes(c.frame.begin(), c.frame.end()), c.expected);
  EXPECT_EQ(Sum(c.expected), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CodeFrameTest,
    ::testing::Values(
        CodeFrameCase{"ConsoleAck", kConsoleAck, {0x80, 0x7F, 0x04, 0xFD}},
        CodeFrameCase{"VinculumAck", kVinculumAck, {0x80, 0x00, 0x04, 0x7C}},
        CodeFrameCase{"UpdateBegin", SealedCodeFrame(0x7F, 0x00), {0x80, 0x7F, 0x00, 0x01}},
        CodeFrameCase{"UpdateEnd", SealedCodeFrame(0x7F, 0x03), {0x80, 0x7F, 0x03, 0xFE}},
        // The checksum itself is 0x80 (doubled on the wire).
        CodeFrameCase{"VinculumBegin", SealedCodeFrame(0x00, 0x00), {0x80, 0x00, 0x00, 0x80}},
        CodeFrameCase{"VinculumEnd", SealedCodeFrame(0x00, 0x03), {0x80, 0x00, 0x03, 0x7D}}),
    [](const ::testing::TestParamInfo<CodeFrameCase>& info) { return info.param.name; });

// ---- peripheral packets on the KX-LINK bus: 80, address byte, payload,
// Checksum7

struct BusPacketCase {
  const char* name;
  uint8_t address_byte;
  Bytes payload;
  Bytes packet;
};

void PrintTo(const BusPacketCase& c, std::ostream* os) {
  *os << c.name;
}

class BusPacketTest : public ::testing::TestWithParam<BusPacketCase> {};

TEST_P(BusPacketTest, StartsWithTheAddressByteAndSealsWithChecksum7) {
  const BusPacketCase& c = GetParam();
  Bytes buffer(c.packet.size() + 1, 0xEE);  // one guard byte past the end
  FrameWriter writer = StartBusPacket(buffer.data(), c.address_byte);
  PutBytes(&writer, c.payload.data(), static_cast<uint32_t>(c.payload.size()));
  const uint32_t length = SealWithChecksum7(&writer);
  EXPECT_EQ(length, c.packet.size());
  EXPECT_EQ(Written(buffer.data(), length), c.packet);
  EXPECT_EQ(buffer[length], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, BusPacketTest,
    ::testing::Values(
        BusPacketCase{"Discovery", 0xE0, {}, {0x80, 0xE0, 0x60}},
        BusPacketCase{"UpdateBeginTo3", 0x23, {0x00}, {0x80, 0x23, 0x00, 0x23}},
        BusPacketCase{"EraseBlock5To3", 0x23, {0x01, 0x05}, {0x80, 0x23, 0x01, 0x05, 0x29}},
        BusPacketCase{"UpdateEndTo3", 0x23, {0x03}, {0x80, 0x23, 0x03, 0x26}},
        BusPacketCase{"AckFrom3", 0x03, {0x04}, {0x80, 0x03, 0x04, 0x07}},
        BusPacketCase{"LoaderBegin", 0x2E, {0x00}, {0x80, 0x2E, 0x00, 0x2E}},
        BusPacketCase{"LoaderEnd", 0x2E, {0x03}, {0x80, 0x2E, 0x03, 0x31}},
        BusPacketCase{"LoaderAck", 0x0E, {0x04}, {0x80, 0x0E, 0x04, 0x12}},
        BusPacketCase{"KeyPollTo10", 0x6A, {0x02}, {0x80, 0x6A, 0x02, 0x6C}},
        BusPacketCase{"RemoteId7To2", 0xA2, {0x01, 0x07}, {0x80, 0xA2, 0x01, 0x07, 0x2A}},
        // A payload byte 0x80 counts as it is; escaping comes later.
        BusPacketCase{"Payload0x80", 0x23, {0x02, 0x80}, {0x80, 0x23, 0x02, 0x80, 0x25}},
        // The sum 0x80 seals with 00, never with 0x80.
        BusPacketCase{"SumOf0x80", 0x7F, {0x01}, {0x80, 0x7F, 0x01, 0x00}},
        BusPacketCase{"SumOf0xFF", 0xA0, {0x5F}, {0x80, 0xA0, 0x5F, 0x7F}},
        // The 8-bit sum wraps: 0x27F.
        BusPacketCase{"SumWraps", 0xE0, {0xE0, 0xBF}, {0x80, 0xE0, 0xE0, 0xBF, 0x7F}}),
    [](const ::testing::TestParamInfo<BusPacketCase>& info) { return info.param.name; });

TEST(Checksum7Test, CountsOnlyTheBytesAfterTheStartAndBeforeTheLength) {
  constexpr uint8_t packet[] = {0x80, 0x23, 0x01, 0x05, 0x7E};
  EXPECT_EQ(Checksum7(packet, 4), 0x29);
  EXPECT_EQ(Checksum7(packet, 1), 0x00);  // the start alone
  const uint8_t other_start[] = {0x00, 0x23, 0x01, 0x05};
  EXPECT_EQ(Checksum7(other_start, 4), 0x29);
  static_assert(Checksum7(packet, 3) == 0x24);  // usable where a constant is needed
}

}  // namespace
