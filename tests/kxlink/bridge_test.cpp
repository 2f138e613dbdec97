// The KX-LINK link layer against a scripted desk: the bridge frames as they
// go into the pipe, the listen and its time limit, the packet collector,
// discovery and the boot-mode byte helpers. The test thread plays the
// program's main thread.
#include <functional>

#include "kxlink/bridge.h"
#include "shell/terminal.h"
#include "tests/usblink/link_fixture.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"

namespace {

using kxdev::Bytes;

// A 0x07 frame as the desk puts it into the pipe: length, the bus bytes,
// checksum, every 0x80 after the first doubled.
Bytes BusDataFrame(const Bytes& heard) {
  // The length byte counts the bus bytes before any doubling, so heard may hold at most 255 bytes.
  Bytes frame = {0x80, 0x07, static_cast<uint8_t>(heard.size())};
  frame.insert(frame.end(), heard.begin(), heard.end());
  uint8_t sum = 0;
  for (uint8_t b : frame) sum = static_cast<uint8_t>(sum + b);
  // The checksum brings the sum of the undoubled frame to 0 modulo 256. An empty answer sums to
  // 0x80 + 0x07 + 0x00 = 0x87 and so ends in 0x79. A sum of 0 gives 0x100, which the cast turns
  // into 0.
  frame.push_back(static_cast<uint8_t>(0x100 - sum));
  Bytes wire = {frame[0]};
  // Doubling comes last and starts after the frame's first byte, so a length or checksum of 0x80
  // is doubled too, while the checksum is taken over the single bytes.
  for (size_t i = 1; i < frame.size(); ++i) {
    wire.push_back(frame[i]);
    if (frame[i] == 0x80) wire.push_back(0x80);
  }
  return wire;
}

// A peripheral packet as the bus carries it (every later 0x80 doubled).
Bytes OnBus(const Bytes& packet) {
  // The packet must not be empty. Its first 0x80 stays single because a lone 0x80 marks a start.
  Bytes bus = {packet[0]};
  for (size_t i = 1; i < packet.size(); ++i) {
    bus.push_back(packet[i]);
    if (packet[i] == 0x80) bus.push_back(0x80);
  }
  return bus;
}

// Takes a packet without its checksum and appends it. The start byte is left out of the sum, and
// the mask keeps the result below 0x80, so OnBus never has to double it. For 80 C5 31 01 42 the
// sum is 0x139, cut to 0x39.
Bytes Packet(Bytes bytes) {
  uint8_t sum = 0;
  for (size_t i = 1; i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  bytes.push_back(sum & 0x7F);
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The fields are the most bytes wanted, the window in microseconds as four bytes with the lowest
// first, and the checksum: 00 7D 00 00 is 32000, and 10 27 00 00 in the next frame is 10000.
const Bytes kListen255 = {0x80, 0x06, 0xFF, 0x00, 0x7D, 0x00, 0x00, 0xFE};
const Bytes kListen1 = {0x80, 0x06, 0x01, 0x10, 0x27, 0x00, 0x00, 0x42};
// Carries the three bytes 80 E0 60. The length stays 3 although the 0x80 takes two places in the
// pipe, and the second 0x80 does not enter the checksum: the single bytes sum to 0x248, which
// leaves 0xB8.
const Bytes kDiscoveryFrame = {0x80, 0x05, 0x03, 0x80, 0x80, 0xE0, 0x60, 0xB8};

class BridgeTest : public LinkTest {
 protected:
  // The desk has to be attached before the connect. Tests that compare everything the desk
  // received rely on the connect itself leaving nothing in that record.
  void SetUp() override {
    LinkTest::SetUp();
    desk = std::make_shared<kxdev::ScriptedPeer>();
    Attach(desk);
    ASSERT_TRUE(ConnectCommand(ReceiveThread));
    ClearScreen();
  }
  // The desk answers the next listen frame with the bus bytes after `delay`.
  void AnswerListen(const Bytes& listen, const Bytes& heard, uint64_t delay = 2000) {
    // A step pairs the frame the desk waits for with its reply, so this must be called before the
    // code under test sends the listen.
    desk->AddStep({listen, BusDataFrame(heard), delay});
  }
  // Copies the collected bytes with the pipe's doubling removed but the bus's own doubling still
  // in them.
  Bytes BusData() const { return Bytes(g_bus_data.bytes, g_bus_data.bytes + g_bus_data.length); }
  std::shared_ptr<kxdev::ScriptedPeer> desk;
};

// ---- the worked frames, byte for byte, with the pause that follows each

struct FrameCase {
  const char* name;
  std::function<void()> call;
  Bytes wire;
  // The cases show how it is made up: 30000 after a bit rate, 30000 plus the window for a listen,
  // and 30000 plus 100 for each bus byte of a 0x05 frame, so three bytes give 30300.
  uint64_t pause;  // microseconds the call takes with a silent desk
};

// GoogleTest finds this overload by argument type and prints the case name on a failure instead of
// dumping the object's bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class WorkedFrameTest : public BridgeTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(WorkedFrameTest, GoesIntoThePipeAsWorkedOut) {
  const uint64_t start = pc.Now();
  GetParam().call();
  const uint64_t took = pc.Now() - start;
  EXPECT_EQ(HexList(desk->ReceivedBytes()), HexList(GetParam().wire));
  EXPECT_GE(took, GetParam().pause);
  EXPECT_LT(took, GetParam().pause + 1000);
}

const uint8_t kDiscoveryPacket[3] = {0x80, 0xE0, 0x60};

// 9600 is 0x2580, so its low byte 0x80 is doubled on the wire, while the checksum 0xD7 counts it
// once. The waits divide into whole listens of 10000: 9999 gives none and 29999 gives two, each
// taking 40000 with a silent desk.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedFrameTest,
    ::testing::Values(
        FrameCase{"BitRate250000",
                  [] { BridgeSetBaud(250000); },
                  {0x80, 0x04, 0x90, 0xD0, 0x03, 0x00, 0x19},
                  30000},
        FrameCase{"BitRate9600",
                  [] { BridgeSetBaud(9600); },
                  {0x80, 0x04, 0x80, 0x80, 0x25, 0x00, 0x00, 0xD7},
                  30000},
        FrameCase{"BitRate19200",
                  [] { BridgeSetBaud(19200); },
                  {0x80, 0x04, 0x00, 0x4B, 0x00, 0x00, 0x31},
                  30000},
        FrameCase{"Listen255For32000", [] { BridgeReceive(255, 32000); }, kListen255, 62000},
        FrameCase{"Listen1For10000", [] { BridgeReceive(1, 10000); }, kListen1, 40000},
        FrameCase{"DiscoveryPacket", [] { SendPeripheralPacket(kDiscoveryPacket, 3); },
                  kDiscoveryFrame, 30300},
        FrameCase{"End", [] { BridgeEnd(); }, {0x80, 0x08, 0x78}, 0},
        FrameCase{"BootCommandInOneFrame",
                  [] {
                    // The first and middle bytes are only gathered; the byte marked last sends
                    // them. The expected wire therefore holds one frame of length 4 and one pause
                    // of 30400, not four frames with a pause each.
                    QueueBootByte(0x11, kBootByteFirst);
                    QueueBootByte(0x01, kBootByteMiddle);
                    QueueBootByte(0x00, kBootByteMiddle);
                    QueueBootByte(0xEE, kBootByteLast);
                  },
                  {0x80, 0x05, 0x04, 0x11, 0x01, 0x00, 0xEE, 0x77},
                  30400},
        FrameCase{"SingleBootByte",
                  [] { QueueBootByte(0x55, kBootByteSingle); },
                  {0x80, 0x05, 0x01, 0x55, 0x25},
                  30100},
        FrameCase{"WaitBelowOneListenSendsNothing",
                  [] { EXPECT_EQ(BusReadByteWait(9999), 0xFF); },
                  {},
                  0},
        FrameCase{"WaitOfTwoListens", [] { EXPECT_EQ(BusReadByteWait(29999), 0xFF); },
                  Concat({kListen1, kListen1}), 80000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the listen

TEST_F(BridgeTest, EmptyAnswerCompletesTheListenAtOnce) {
  // A well-formed 0x07 frame of length 0 says that nothing was heard. It must end the listen after
  // about 500 microseconds instead of the full 40000.
  desk->AddStep({kListen1, {0x80, 0x07, 0x00, 0x79}, 500});
  const uint64_t start = pc.Now();
  EXPECT_EQ(BusReadByte(), 0xFF);
  EXPECT_LT(pc.Now() - start, 2000u);
  // 0xFF is also a possible bus byte, so the length is what shows that nothing came.
  EXPECT_EQ(g_bus_data.length, 0);
}

struct AnswerTimeCase {
  const char* name;
  uint64_t delay;  // after the listen frame reached the desk
  bool taken;
};

void PrintTo(const AnswerTimeCase& c, std::ostream* os) {
  *os << c.name;
}

class AnswerTimeTest : public BridgeTest, public ::testing::WithParamInterface<AnswerTimeCase> {};

TEST_P(AnswerTimeTest, AnswerCountsWithinWindowAndGrace) {
  // A window of 32000 plus 30000 of grace puts the limit at 62000. The two delays lie 200
  // microseconds on either side of it.
  AnswerListen(kListen255, {0x11, 0x22}, GetParam().delay);
  BridgeReceive(255, 32000);
  EXPECT_EQ(BusData(), (GetParam().taken ? Bytes{0x11, 0x22} : Bytes{}));
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerTimeTest,
                         ::testing::Values(AnswerTimeCase{"JustInside", 61'800, true},
                                           AnswerTimeCase{"JustOutside", 62'200, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes that keep coming without completing a 0x07 frame do not keep the
// listen waiting: its limit holds while the flood is taken in, and a frame
// that completes only after the limit is not taken.
TEST_F(BridgeTest, LimitHoldsWhileBytesKeepComing) {
  // 0x11 never starts a frame, so the whole flood is bytes to pass over. The good frame at its end
  // would be accepted if the limit were checked only when input runs dry.
  Bytes flood(1'000'000, 0x11);
  const Bytes late = BusDataFrame({0x42});
  flood.insert(flood.end(), late.begin(), late.end());
  desk->AddStep({kListen255, flood, 1000});
  const uint64_t start = pc.Now();
  BridgeReceive(255, 32000);
  EXPECT_EQ(BusData(), Bytes{});
  EXPECT_GE(pc.Now() - start, 62000u);
  EXPECT_LT(pc.Now() - start, 63000u);
}

// What the desk sends before the 0x07 frame, and frames that cannot be it.
struct PassOverCase {
  const char* name;
  Bytes before;
};

void PrintTo(const PassOverCase& c, std::ostream* os) {
  *os << c.name;
}

class PassOverTest : public BridgeTest, public ::testing::WithParamInterface<PassOverCase> {};

TEST_P(PassOverTest, OnlyAGood07FrameIsTaken) {
  // The good frame follows directly in the same reply and itself holds an escaped 0x80, so a
  // reader that loses its place in the leading bytes would miss it or decode it wrongly.
  desk->AddStep({kListen255, Concat({GetParam().before, BusDataFrame({0x80, 0x05})}), 1000});
  BridgeReceive(255, 32000);
  EXPECT_EQ(BusData(), (Bytes{0x80, 0x05}));
}

// The acknowledgement has a correct checksum (0x80 + 0x7F + 0x04 + 0xFD = 0x200), so its type
// alone rules it out. In the wrong-checksum case 0x45 would be right. The cut-short frame
// announces three bytes but is broken off by an 0x80 that is not doubled, which must begin a new
// frame.
INSTANTIATE_TEST_SUITE_P(
    Table, PassOverTest,
    ::testing::Values(PassOverCase{"Nothing", {}},
                      PassOverCase{"BytesBeforeAnyFrame", {0x07, 0x01, 0x33}},
                      PassOverCase{"ConsoleAcknowledgement", {0x80, 0x7F, 0x04, 0xFD}},
                      PassOverCase{"WrongChecksum", {0x80, 0x07, 0x01, 0x33, 0x46, 0x07, 0x00}},
                      PassOverCase{"CutShortByAFrameStart", {0x80, 0x07, 0x03, 0x01}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, EarlierInputIsDiscardedBeforeTheListen) {
  // The wait lets this unasked frame arrive before the listen is sent. Were it kept, BusReadByte
  // would return 0x66 from an answer that belongs to no listen.
  desk->SendAt(pc.Now() + 100, BusDataFrame({0x66}));
  Wait(1000);
  AnswerListen(kListen1, {0x06});
  EXPECT_EQ(BusReadByte(), 0x06);
}

TEST_F(BridgeTest, BusReadByteWaitReturnsTheFirstByteThatCame) {
  // A wait of 30000 allows three listens. The first is answered empty and the second with a byte,
  // so the desk must see two listens and no third.
  desk->AddStep({kListen1, {0x80, 0x07, 0x00, 0x79}, 500});
  AnswerListen(kListen1, {0x06});
  EXPECT_EQ(BusReadByteWait(30000), 0x06);
  EXPECT_EQ(desk->ReceivedBytes(), Concat({kListen1, kListen1}));
}

// ---- the packet collector

TEST_F(BridgeTest, AnEscapedBusByteBecomesOne0x80InThePacket) {
  // This packet is escaped twice, by OnBus for the bus and by BusDataFrame for the pipe.
  const Bytes packet = {0x80, 0x03, 0x80, 0x03};
  AnswerListen(kListen255, OnBus(packet));
  BridgeReceive(255, 32000);
  EXPECT_EQ(desk->Received().back().bytes.size(), 8u);
  // The listen removes the pipe's doubling only. The pair 80 80 left here is the bus's own, and
  // ExpectPeripheralPacket has to fold it before it compares four bytes.
  EXPECT_EQ(BusData(), (Bytes{0x80, 0x03, 0x80, 0x80, 0x03}));
  EXPECT_TRUE(ExpectPeripheralPacket(packet.data(), 4));
}

struct ExpectCase {
  const char* name;
  Bytes heard;
  bool matches;  // against the ACK of address 3
};

void PrintTo(const ExpectCase& c, std::ostream* os) {
  *os << c.name;
}

class ExpectPacketTest : public BridgeTest, public ::testing::WithParamInterface<ExpectCase> {};

// A later packet replaces an earlier one, so an ACK followed by another packet no longer matches.
// A stray byte after the ACK counts as part of that packet and makes it too long to match.
TEST_P(ExpectPacketTest, ComparesOnlyTheLatestPacket) {
  AnswerListen(kListen255, GetParam().heard);
  BridgeReceive(255, 32000);
  const Bytes ack = {0x80, 0x03, 0x04, 0x07};
  EXPECT_EQ(ExpectPeripheralPacket(ack.data(), 4), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExpectPacketTest,
    ::testing::Values(
        ExpectCase{"TheAck", {0x80, 0x03, 0x04, 0x07}, true},
        ExpectCase{"OtherThenTheAck", {0x80, 0x02, 0x04, 0x06, 0x80, 0x03, 0x04, 0x07}, true},
        ExpectCase{"TheAckThenOther", {0x80, 0x03, 0x04, 0x07, 0x80, 0x02, 0x04, 0x06}, false},
        ExpectCase{"TheAckAndOneByteMore", {0x80, 0x03, 0x04, 0x07, 0x00}, false},
        ExpectCase{"AckOfAnotherAddress", {0x80, 0x02, 0x04, 0x06}, false},
        ExpectCase{"Nothing", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- discovery

Bytes DiscoveryAnswer(uint8_t address, uint8_t type, uint8_t a = 0x31, uint8_t b = 0x42) {
  // The address takes the low four bits beside 0xC0, and the type travels between the two other
  // bytes. Address 5 with type 1 gives 80 C5 31 01 42 39. The checksum is added before the
  // doubling, so it covers the single bytes.
  return OnBus(Packet({0x80, static_cast<uint8_t>(0xC0 | address), a, type, b}));
}

struct DiscoveryCase {
  const char* name;
  Bytes heard;
  std::vector<PeripheralRecord> records;
};

void PrintTo(const DiscoveryCase& c, std::ostream* os) {
  *os << c.name;
}

class DiscoveryTest : public BridgeTest, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(DiscoveryTest, RecordsTheValidAnswersInTheirOrder) {
  // The desk takes the discovery frame without a reply; the answers come with the listen that
  // follows.
  desk->AddStep({kDiscoveryFrame, {}, 0});
  AnswerListen(kListen255, GetParam().heard);
  // A stale count from an earlier run must be cleared by the discovery, even when no peripheral
  // answers.
  g_peripherals.count = 9;
  DiscoverPeripherals();
  EXPECT_EQ(HexList(desk->ReceivedBytes()), HexList(Concat({kDiscoveryFrame, kListen255})));
  // Stops the test on a wrong count, so the loop below does not compare records that were not
  // filled.
  ASSERT_EQ(g_peripherals.count, GetParam().records.size());
  for (size_t i = 0; i < GetParam().records.size(); ++i) {
    const PeripheralRecord& want = GetParam().records[i];
    const PeripheralRecord& got = g_peripherals.records[i];
    EXPECT_EQ(got.address, want.address) << i;
    EXPECT_EQ(got.type, want.type) << i;
    EXPECT_EQ(got.byte_a, want.byte_a) << i;
    EXPECT_EQ(got.byte_b, want.byte_b) << i;
  }
}

// Each answer is six bytes with nothing to double, so all sixteen make 96 bytes and fit into one
// listen of 255. The loss of the last one is thus due to the record limit, not to the listen.
Bytes SixteenAnswers() {
  Bytes all;
  for (uint8_t a = 0; a < 16; ++a) {
    const Bytes one = DiscoveryAnswer(a, a % 3);
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

std::vector<PeripheralRecord> FirstFifteen() {
  std::vector<PeripheralRecord> records;
  // Addresses 0 to 14 are kept in order of arrival; address 15 comes last and finds no room.
  for (uint8_t a = 0; a < 15; ++a) records.push_back({a, static_cast<uint8_t>(a % 3), 0x31, 0x42});
  return records;
}

Bytes WithBadChecksum(Bytes answer) {
  // The mask keeps the altered byte below 0x80, so the packet is wrong in its checksum alone and
  // does not gain a false start byte. For address 4 and type 0, 0x37 becomes 0x38.
  answer.back() = static_cast<uint8_t>((answer.back() + 1) & 0x7F);
  return answer;
}

// The 0x44 packet has a valid checksum and is dropped for its upper bits. With noise between
// answers, the two bytes after the first answer must not spoil it, unlike in
// ExpectPeripheralPacket, where one extra byte prevents a match.
INSTANTIATE_TEST_SUITE_P(
    Table, DiscoveryTest,
    ::testing::Values(
        DiscoveryCase{"Silence", {}, {}},
        DiscoveryCase{"OneReceiver", DiscoveryAnswer(5, 1), {{5, 1, 0x31, 0x42}}},
        DiscoveryCase{"TwoPeripherals",
                      Concat({DiscoveryAnswer(7, 0), DiscoveryAnswer(2, 1)}),
                      {{7, 0, 0x31, 0x42}, {2, 1, 0x31, 0x42}}},
        DiscoveryCase{"SixteenAnswersGiveFifteen", SixteenAnswers(), FirstFifteen()},
        DiscoveryCase{"BadChecksum7DroppedNextCounts",
                      Concat({WithBadChecksum(DiscoveryAnswer(4, 0)), DiscoveryAnswer(6, 0)}),
                      {{6, 0, 0x31, 0x42}}},
        DiscoveryCase{
            "OtherFunctionDropped",
            Concat({OnBus(Packet({0x80, 0x44, 0x31, 0x00, 0x42})), DiscoveryAnswer(1, 2)}),
            {{1, 2, 0x31, 0x42}}},
        DiscoveryCase{"BytesA80AndB80", DiscoveryAnswer(9, 0, 0x80, 0x80), {{9, 0, 0x80, 0x80}}},
        DiscoveryCase{"NoiseBetweenAnswers",
                      Concat({DiscoveryAnswer(3, 0), {0x11, 0x22}, DiscoveryAnswer(8, 1)}),
                      {{3, 0, 0x31, 0x42}, {8, 1, 0x31, 0x42}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Checksum7 of the worked packets

struct Checksum7Case {
  const char* name;
  Bytes packet;  // its last byte is the checksum
};

void PrintTo(const Checksum7Case& c, std::ostream* os) {
  *os << c.name;
}

class Checksum7Test : public ::testing::TestWithParam<Checksum7Case> {};

TEST_P(Checksum7Test, SumOfTheBytesAfterTheStartAnd0x7F) {
  const Bytes& p = GetParam().packet;
  // The length passed includes the start byte but not the checksum, although the start byte is not
  // summed.
  EXPECT_EQ(Checksum7(p.data(), static_cast<uint8_t>(p.size() - 1)), p.back());
}

// The last case has a sum of exactly 0x80, which the mask turns into 0. In the discovery packet
// the single byte 0xE0 is cut to 0x60.
INSTANTIATE_TEST_SUITE_P(Table, Checksum7Test,
                         ::testing::Values(Checksum7Case{"Discovery", {0x80, 0xE0, 0x60}},
                                           Checksum7Case{"Begin", {0x80, 0x23, 0x00, 0x23}},
                                           Checksum7Case{"EraseBlock5",
                                                         {0x80, 0x23, 0x01, 0x05, 0x29}},
                                           Checksum7Case{"End", {0x80, 0x23, 0x03, 0x26}},
                                           Checksum7Case{"Ack", {0x80, 0x03, 0x04, 0x07}},
                                           Checksum7Case{"SumOf0x80", {0x80, 0x7F, 0x01, 0x00}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
