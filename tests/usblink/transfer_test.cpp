// Sending and receiving over an open link, and the traffic log.
#include <regex>

#include "console/console_app_update.h"
#include "console/vinculum_update.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "tests/usblink/link_fixture.h"
#include "usblink/console_frame.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/link_send.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"
#include "usblink/usb_device.h"

namespace {

using kxdev::Bytes;

// A one-byte acknowledgement taken with LinkReceive: 0 when the next byte
// came within the time-out and was 0x06, else 1. The program itself waits
// for no such byte; the tests keep it to hold LinkReceive's one-byte take.
int LinkWaitAck(uint32_t timeout) {
  uint8_t byte = 0;
  // The conditional binds last, so both tests must hold for a 0. The byte is used up either way:
  // with 0xC0 0x11 waiting, the result is 1 and 0x11 stays in the ring.
  return LinkReceive(&byte, 1, timeout) == 1 && byte == 0x06 ? 0 : 1;
}

// A desk connected with its receive thread running.
class OpenLinkTest : public LinkTest {
 protected:
  // The desk must be attached before ConnectCommand looks for it. A failed assertion here keeps
  // the test body from running, so the tests below may take an open link for granted.
  void SetUp() override {
    LinkTest::SetUp();
    desk = std::make_shared<kxdev::ScriptedPeer>();
    path = Attach(desk);
    ASSERT_TRUE(ConnectCommand(ReceiveThread));
    ClearScreen();
  }
  // Bytes the desk sends `delay` microseconds after the next clock reading.
  void SendIn(uint64_t delay, const Bytes& bytes) { desk->SendAt(pc.Now() + 100 + delay, bytes); }
  // The log's entries of one direction.
  std::vector<std::string> Entries(const std::string& direction) {
    std::vector<std::string> found;
    // Matches the direction anywhere in the line and keeps the log's order, so text written with
    // LogText must not contain "->PC" or "Mesa<-" in a test that counts entries.
    for (const std::string& line : LogLines())
      if (line.find(direction) != std::string::npos) found.push_back(line);
    return found;
  }

  std::shared_ptr<kxdev::ScriptedPeer> desk;
  std::string path;
};

TEST_F(OpenLinkTest, SendAndReceiveWithTheirLogEntries) {
  desk->AddStep({{0x80, 0x7F, 0x00, 0x01}, {0x80, 0x7F, 0x04, 0xFD}, 2500});
  const uint8_t begin[] = {0x80, 0x7F, 0x00, 0x01};
  // The send is stamped with the next clock reading, 100 us on, cut to 32 bits to fit the eight
  // hex digits of the log. The answer's entry is stamped 2500 us after that, the delay given to
  // AddStep.
  const uint32_t sent_at = static_cast<uint32_t>(pc.Now() + 100);
  LinkSend(begin, 4);
  EXPECT_TRUE(LinkExpect(kConsoleAck.data(), kConsoleAck.size(), 100000));
  EXPECT_EQ(desk->ReceivedBytes(), Bytes(begin, begin + 4));
  char expected[200];
  std::snprintf(expected, sizeof expected,
                "Time:%08x Mesa<- Nbytes:4 80 7f 00 01 \nTime:%08x ->PC Nbytes:4 80 7f 04 fd \n",
                sent_at, sent_at + 2500);
  // Compares the whole log, so a stray entry from connecting would fail here too. Each entry ends
  // in a space before its line break.
  EXPECT_EQ(Log(), expected);
}

TEST_F(OpenLinkTest, LogTextAppendsBetweenTransfers) {
  LogText("-----User Update-----\n");
  const uint8_t byte = 0x55;
  LinkSend(&byte, 1);
  LogText("Supported device inquiry (0x%02x)\n", 0x20);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "-----User Update-----");
  // The time stamp is not known here, so just its form is checked; regex_match needs the whole
  // line to fit, including the trailing space.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("Time:[0-9a-f]{8} Mesa<- Nbytes:1 55 ")));
  EXPECT_EQ(lines[2], "Supported device inquiry (0x20)");
}

// One frame as the caller builds it, and the bytes the desk must see for it on the wire.
struct EscapeCase {
  const char* name;
  Bytes frame;
  Bytes wire;
};

// GoogleTest finds this by the type of the parameter and prints the case's name in a failure
// instead of a dump of its bytes. It has to stay in the same namespace as the type.
void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.name;
}

class EscapeTest : public OpenLinkTest, public ::testing::WithParamInterface<EscapeCase> {};

// The first byte goes out single, since it marks the frame's start; each 0x80 after it is sent
// twice so that the receiver can tell it from a new frame.
TEST_P(EscapeTest, DoublesEveryLaterFrameStart) {
  SendEscaped(GetParam().frame.data(), static_cast<uint32_t>(GetParam().frame.size()));
  EXPECT_EQ(desk->ReceivedBytes(), GetParam().wire);
  const std::vector<std::string> sent = Entries("Mesa<-");
  // A frame must reach the log as one entry, even when bytes were added to it on the way.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::regex_match(sent[0], std::regex("Time:[0-9a-f]{8} Mesa<- Nbytes:[0-9]+ .*")));
  // The first 14 characters are "Time:", eight digits and a space. The count that follows is that
  // of the escaped bytes: 5, not 4, for ChecksumIs80.
  EXPECT_EQ(sent[0].substr(14), "Mesa<- Nbytes:" + std::to_string(GetParam().wire.size()) + " " +
                                    HexList(GetParam().wire));
}

// In RunOfFrameStarts the first 0x80 stays single and the next two are doubled, 1 + 2 + 2, then
// 0x01 follows: six bytes on the wire for a frame of four.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapeTest,
    ::testing::Values(
        EscapeCase{"ChecksumIs80", {0x80, 0x00, 0x00, 0x80}, {0x80, 0x00, 0x00, 0x80, 0x80}},
        EscapeCase{"NoLaterFrameStart", {0x80, 0x7F, 0x04, 0xFD}, {0x80, 0x7F, 0x04, 0xFD}},
        EscapeCase{"OneByte", {0x80}, {0x80}},
        EscapeCase{
            "RunOfFrameStarts", {0x80, 0x80, 0x80, 0x01}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenLinkTest, LongestFrameGoesOutWhole) {
  Bytes frame(1032, 0x80);
  frame[1] = 0x7F;
  SendEscaped(frame.data(), 1032);
  // A frame of 1032 bytes that were all 0x80 would need 1 + 2 * 1031 = 2063 bytes. Byte 1 is 0x7F
  // and goes out once, which leaves 2062.
  EXPECT_EQ(desk->ReceivedBytes().size(), 2063u - 1u);  // byte 1 is no 0x80
}

// Built on LinkTest, not OpenLinkTest: the desk is attached but never connected, so a send must
// leave neither a log entry nor bytes at the desk.
TEST_F(LinkTest, SendOnAClosedLinkDoesNothing) {
  auto desk = std::make_shared<kxdev::ScriptedPeer>();
  Attach(desk);
  const uint8_t bytes[] = {1, 2, 3};
  LinkSend(bytes, 3);
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(desk->ReceivedBytes().empty());
}

TEST_F(OpenLinkTest, ReceiveWithTimeoutZeroTakesNothing) {
  SendIn(0, {1, 2, 3, 4});
  // Gives the receive thread time to move the four bytes into the ring. Without it the zero below
  // could merely mean that nothing had arrived yet.
  Wait(1000);
  uint8_t buffer[4];
  // The time-out is tested before the first byte is taken, so a time-out of zero ends the call
  // even though four bytes are ready. The next call, with time to spare, gets all four.
  EXPECT_EQ(LinkReceive(buffer, 4, 0), 0u);
  EXPECT_EQ(RingUsed(), 4u);
  EXPECT_EQ(LinkReceive(buffer, 4, 1000), 4u);
}

struct TimeoutCase {
  const char* name;
  uint64_t arrives;  // microseconds after the receive began
  uint32_t timeout;
  uint32_t taken;
};

void PrintTo(const TimeoutCase& c, std::ostream* os) {
  *os << c.name;
}

class ReceiveTimeoutTest : public OpenLinkTest,
                           public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(ReceiveTimeoutTest, TimeIsTestedBeforeEveryByte) {
  // SendIn counts from the clock reading that follows, which is the one the receive starts from;
  // that makes the arrival time relative to the start of the receive.
  SendIn(GetParam().arrives, {0x06});
  const uint64_t before = pc.Now();
  uint8_t byte = 0;
  EXPECT_EQ(LinkReceive(&byte, 1, GetParam().timeout), GetParam().taken);
  // The 100 taken off is the clock step before the receive's own first reading. The second bound
  // allows one further step of overshoot.
  if (GetParam().taken == 0) {
    // A receive that times out ends at its time-out, to the clock's step.
    EXPECT_GE(pc.Now() - before - 100, GetParam().timeout);
    EXPECT_LE(pc.Now() - before - 100, GetParam().timeout + 100u);
  }
}

// The limit is exclusive: a byte that comes at 1000 us is lost to a time-out of 1000 but taken
// with 1001. The two long cases check the same edge for a wait of 10.2 seconds, one clock step
// apart.
INSTANTIATE_TEST_SUITE_P(Table, ReceiveTimeoutTest,
                         ::testing::Values(TimeoutCase{"JustInTime", 900, 1000, 1},
                                           TimeoutCase{"AtTheTimeout", 1000, 1000, 0},
                                           TimeoutCase{"OneLater", 1000, 1001, 1},
                                           TimeoutCase{"SecondsLater", 10'200'000, 10'200'000, 0},
                                           TimeoutCase{"LongWait", 10'199'900, 10'200'000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ExpectCase {
  const char* name;
  Bytes arriving;
  uint64_t when;
  // Points at a constant that outlives the table; the test reads it only when it runs.
  const CodeFrame* expected;
  bool accepted;
  uint32_t left;  // bytes still in the ring afterwards
};

void PrintTo(const ExpectCase& c, std::ostream* os) {
  *os << c.name;
}

class ExpectAnswerTest : public OpenLinkTest, public ::testing::WithParamInterface<ExpectCase> {};

TEST_P(ExpectAnswerTest, ConsumesWhatItRead) {
  SendIn(GetParam().when, GetParam().arriving);
  const CodeFrame& expected = *GetParam().expected;
  EXPECT_EQ(LinkExpect(expected.data(), expected.size(), 100000), GetParam().accepted);
  // Lets an answer that missed the time-out still reach the ring, so that the count below sees it:
  // four bytes for AfterTheTimeout, none for an answer that was read and refused.
  Wait(1000);
  EXPECT_EQ(RingUsed(), GetParam().left);
}

// A refused answer is used up as well: ConsoleAckWhenVinculumWanted leaves 0 bytes, and ThreeBytes
// loses its three when the fourth fails to come. Bytes beyond the expected length are left alone,
// hence the 1 for ComparedAsReceived.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpectAnswerTest,
    ::testing::Values(
        ExpectCase{"ConsoleAck", {0x80, 0x7F, 0x04, 0xFD}, 10, &kConsoleAck, true, 0},
        // The four bytes are taken within the last 100 us of the
        // wait; an answer after the time-out is left in the ring.
        ExpectCase{"JustBeforeTheTimeout", {0x80, 0x7F, 0x04, 0xFD}, 99'800, &kConsoleAck, true, 0},
        ExpectCase{"AfterTheTimeout", {0x80, 0x7F, 0x04, 0xFD}, 100'101, &kConsoleAck, false, 4},
        ExpectCase{"VinculumAck", {0x80, 0x00, 0x04, 0x7C}, 10, &kVinculumAck, true, 0},
        ExpectCase{
            "ConsoleAckWhenVinculumWanted", {0x80, 0x7F, 0x04, 0xFD}, 10, &kVinculumAck, false, 0},
        ExpectCase{"ComparedAsReceived", {0x80, 0x7F, 0x04, 0xFD, 0x00}, 10, &kConsoleAck, true, 1},
        ExpectCase{"ThreeBytes", {0x80, 0x7F, 0x04}, 10, &kConsoleAck, false, 0},
        ExpectCase{"Late", {0x80, 0x7F, 0x04, 0xFD}, 100000, &kConsoleAck, false, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller names the answer, of any length up to kMaxExpectedAnswer.
TEST_F(OpenLinkTest, ExpectsTheAnswerTheCallerNames) {
  const uint8_t answer[] = {0x06, 0x55};
  SendIn(10, {0x06, 0x55, 0x06, 0x56});
  EXPECT_TRUE(LinkExpect(answer, sizeof answer, 100000));
  // The second pair differs in its last byte, 0x56 for 0x55. It is refused, yet both bytes are
  // gone from the ring.
  EXPECT_FALSE(LinkExpect(answer, sizeof answer, 100000));
  EXPECT_EQ(RingUsed(), 0u);
  // Longer than it compares: refused, and nothing is taken.
  uint8_t long_answer[kMaxExpectedAnswer + 1] = {};
  // The bytes sent are the zeros that long_answer holds, so they would match if compared; the
  // refusal can only come from the length.
  SendIn(10, Bytes(kMaxExpectedAnswer + 1, 0x00));
  Wait(1000);
  EXPECT_FALSE(LinkExpect(long_answer, sizeof long_answer, 100000));
  EXPECT_EQ(RingUsed(), kMaxExpectedAnswer + 1);
}

struct AckCase {
  const char* name;
  Bytes arriving;
  int result;
};

void PrintTo(const AckCase& c, std::ostream* os) {
  *os << c.name;
}

class AckTest : public OpenLinkTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(AckTest, OnlyAnAckInTime) {
  SendIn(100, GetParam().arriving);
  EXPECT_EQ(LinkWaitAck(200000), GetParam().result);
  // One byte is taken whatever its value, so 0xC0 0x11 leaves one behind. The empty case is split
  // off because size() - 1 is unsigned and would wrap round to a huge number.
  EXPECT_EQ(RingUsed(), GetParam().arriving.empty() ? 0u : GetParam().arriving.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Table, AckTest,
                         ::testing::Values(AckCase{"Ack", {0x06}, 0},
                                           AckCase{"ErrorPair", {0xC0, 0x11}, 1},
                                           AckCase{"Silence", {}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenLinkTest, DiscardInputDropsWhatWaits) {
  SendIn(0, {1, 2, 3});
  // The three bytes must be in the ring before it is discarded.
  Wait(500);
  DiscardInput();
  SendIn(0, {4});
  uint8_t buffer[4];
  // Asks for four bytes and runs to its time-out with one, which shows that none of the dropped
  // bytes came back and that the receive thread still reads.
  ASSERT_EQ(LinkReceive(buffer, 4, 2000), 1u);
  EXPECT_EQ(buffer[0], 4);
}

TEST_F(OpenLinkTest, ReadOfNoBytesLogsNothing) {
  // The reader is already blocked in its first read; its second read
  // returns no byte.
  pc.Fail({"ReadFile", "", 0, 1, ERROR_SUCCESS});
  // The 0x06 ends the read that was already blocked. The empty read comes next, and the 0x07 is
  // brought by the one after it, so the thread must have carried on.
  SendIn(500, {0x06});
  EXPECT_EQ(LinkWaitAck(1000), 0);
  SendIn(500, {0x07});
  uint8_t byte = 0;
  EXPECT_EQ(LinkReceive(&byte, 1, 1000), 1u);
  EXPECT_EQ(byte, 0x07);
  const std::vector<std::string> received = Entries("->PC");
  // Two entries for three reads: the empty one must not show up as an entry of zero bytes.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].substr(14), "->PC Nbytes:1 06 ");
  EXPECT_EQ(received[1].substr(14), "->PC Nbytes:1 07 ");
}

TEST_F(OpenLinkTest, FullRingKeepsEveryByte) {
  // More than the ring holds arrives at once; nothing is overwritten.
  Bytes burst(3000);
  // The i / 256 term shifts the pattern by one in each block of 256: byte 0 is 0 and byte 256 is
  // 1. With i * 7 alone the pattern would repeat every 256 bytes, and a block lost or doubled
  // could go unnoticed.
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i * 7 + i / 256);
  SendIn(0, burst);
  Wait(1000);
  // The ring is full at one byte below its size. The rest of the burst has to wait outside it
  // until the receive below makes room.
  EXPECT_EQ(RingUsed(), kRingSize - 1);
  Bytes got(3000);
  ASSERT_EQ(LinkReceive(got.data(), 3000, 1'000'000), 3000u);
  EXPECT_EQ(got, burst);
  // How the burst is split into reads is left open; the counts of the entries must add up to 3000,
  // so no byte is logged twice or left out.
  uint32_t logged = 0;
  for (const std::string& entry : Entries("->PC"))
    logged += std::stoul(entry.substr(entry.find("Nbytes:") + 7));
  EXPECT_EQ(logged, 3000u);
}

// A way to break the link, set up after connecting but before the first exchange, which must still
// succeed.
struct BreakCase {
  const char* name;
  std::function<void(LinkTest&, kxdev::Device&, const std::string&)> arrange;
};

void PrintTo(const BreakCase& c, std::ostream* os) {
  *os << c.name;
}

class BrokenLinkTest : public OpenLinkTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BrokenLinkTest, ClosesBothPipesAndLaterReceivesTimeOut) {
  desk->AddStep({{0x01}, {0x06}, 100});
  desk->AddStep({{0x02}, {0x06, 0x06}, 100});
  GetParam().arrange(*this, *desk, path);
  const uint8_t first = 0x01, second = 0x02;
  LinkSend(&first, 1);
  EXPECT_EQ(LinkWaitAck(10000), 0);
  LinkSend(&second, 1);
  uint8_t buffer[3];
  // Asks for three bytes where the desk answers with two at most, so the call cannot return early.
  // It also empties the ring, so that no leftover 0x06 can satisfy the LinkWaitAck at the end.
  LinkReceive(buffer, 3, 10000);  // waits the whole time-out
  EXPECT_FALSE(LinkOpen());
  EXPECT_EQ(g_read_pipe, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(kxp::UsbPipesOpen(path));
  // Later sends do nothing; later receives run into their time-outs.
  const size_t entries = LogLines().size();
  LinkSend(&first, 1);
  EXPECT_EQ(LogLines().size(), entries);
  const uint64_t before = pc.Now();
  // A closed link does not shorten a receive: the caller waits its full 50000 us and then gets the
  // same 1 as for silence.
  EXPECT_EQ(LinkWaitAck(50000), 1);
  EXPECT_GE(pc.Now() - before, 50000u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenLinkTest,
    ::testing::Values(BreakCase{"ReadFails",
                                [](LinkTest& t, kxdev::Device&, const std::string&) {
                                  // The read already blocked is not counted and one more is let
                                  // through, so it is the third read that fails, after the second
                                  // answer.
                                  t.pc.Fail({"ReadFile", "", 1, 1, ERROR_GEN_FAILURE});
                                }},
                      BreakCase{"DeskDropsTheLink",
                                [](LinkTest&, kxdev::Device& d, const std::string&) {
                                  // Plans are numbered by the desk's steps from 0, so this one
                                  // strikes at the answer to the second send.
                                  d.AddPlan({1, kxdev::Fault::kDropLink, 0, {}});
                                }},
                      BreakCase{"DeskUnplugged",
                                [](LinkTest& t, kxdev::Device&, const std::string& path) {
                                  kxp::UnplugUsbDevice(path, t.pc.Now() + 5000);
                                }},
                      BreakCase{"WriteFails",
                                [](LinkTest& t, kxdev::Device&, const std::string&) {
                                  t.pc.Fail({"WriteFile", "", 1, 1, ERROR_GEN_FAILURE});
                                }},
                      BreakCase{"WriteMovesNothing",
                                [](LinkTest& t, kxdev::Device&, const std::string&) {
                                  // The write reports success but moves no byte; the link must
                                  // treat that as a broken one too.
                                  t.pc.Fail({"WriteFile", "", 1, 1, ERROR_SUCCESS});
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenLinkTest, UnopenableLogDropsEntriesWithinBoundedTime) {
  pc.Fail({"fopen", "log.txt", 0, -1, ERROR_ACCESS_DENIED});
  desk->AddStep({{0x55}, {0xE6}, 100});
  const uint64_t before = pc.Now();
  const uint8_t start = 0x55;
  LinkSend(&start, 1);
  EXPECT_LT(pc.Now() - before, 200'000u);  // tried for a while, then dropped
  EXPECT_EQ(desk->ReceivedBytes(), Bytes{0x55});
  uint8_t answer = 0;
  // The receive thread logs what it read before it fills the ring, so the answer comes late while
  // the log cannot be opened. The longer time-out leaves room for those tries.
  EXPECT_EQ(LinkReceive(&answer, 1, 500'000), 1u);
  EXPECT_EQ(answer, 0xE6);
  LogText("dropped\n");
  pc.ClearFailures();
  LogText("kept\n");
  // Entries given up are not kept for later: neither the two transfers nor "dropped" appear once
  // the log can be opened again.
  EXPECT_EQ(Log(), "kept\n");
}

TEST_F(OpenLinkTest, MisbehavingDeskPlans) {
  desk->AddStep({{0x10}, {0x06}, 1000});
  desk->AddStep({{0x11}, {0x06}, 1000});
  desk->AddStep({{0x12}, {0x06}, 1000});
  desk->AddPlan({0, kxdev::Fault::kSilent, 0, {}});
  desk->AddPlan({1, kxdev::Fault::kLate, 300'000, {}});
  // This wrong answer comes after about 1000 us and ends its wait at once, while the answer to
  // 0x11, held back 300000 us, is still on its way. That is why the late byte turns up in the
  // receive after the loop.
  desk->AddPlan({2, kxdev::Fault::kWrongBytes, 0, {0x15}});
  for (uint8_t command : {0x10, 0x11, 0x12}) {
    LinkSend(&command, 1);
    EXPECT_EQ(LinkWaitAck(200'000), 1) << int(command);
  }
  // The desk counts a step for each command it recognised, also where its plan kept it silent.
  EXPECT_EQ(desk->Steps(), 3);
  uint8_t late = 0;
  EXPECT_EQ(LinkReceive(&late, 1, 200'000), 1u);  // the late answer of 0x11
  EXPECT_EQ(late, 0x06);
}

// The link run by the program's own thread, as the commands will use it.
TEST_F(LinkTest, ProgramThreadExchangesAndEndsCleanly) {
  auto desk = std::make_shared<kxdev::EchoPeer>(500);
  Attach(desk);
  // The lambda below captures nothing, so the program hands its results to the test through these
  // statics.
  static uint8_t answer[3];
  static uint32_t got;
  pc.Start([] {
    // An exit code of its own tells a failed connection from an exchange that went wrong.
    if (!ConnectCommand(ReceiveThread)) return 2;
    const uint8_t bytes[] = {1, 2, 3};
    LinkSend(bytes, 3);
    got = LinkReceive(answer, 3, 10000);
    DisconnectCommand();
    return 0;
  });
  ASSERT_TRUE(pc.RunUntil([&] { return pc.Ended(); }));
  EXPECT_EQ(pc.ExitCode(), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(Bytes(answer, answer + 3), (Bytes{1, 2, 3}));
  // One entry for the send and one for the echo, which therefore arrived in a single read.
  EXPECT_EQ(LogLines().size(), 2u);
}

TEST_F(LinkTest, ProgramEndingWhileTheThreadReadsUnwindsIt) {
  Attach(std::make_shared<kxdev::ScriptedPeer>());
  pc.Start([] {
    ConnectCommand(ReceiveThread);
    // No key is ever sent, so the program stays here, with its link open, until the test stops it.
    WaitKey(kKeyEnter, -1);
    return 0;
  });
  // Both conditions are needed: the program must have got past connecting and be waiting for its
  // key, or Stop would not meet an open link.
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kKeys && LinkOpen(); }));
  pc.Stop();  // the receive thread is blocked in its read; it must end too
  EXPECT_TRUE(pc.Ended());
  ResetUsbState();  // the program's handles went with it
}

}  // namespace
