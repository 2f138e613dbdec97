// Test Remote: each key event of the Remote at address 3 is shown as
// "idTX: 3  Fn: <name>  St: <state>" and its text goes back to the Remote
// first; events that are not good key events from that Remote show nothing;
// ENTER ends the test at the next poll cycle.
#include <algorithm>
#include <ostream>

#include "tests/kxlink/live_fixture.h"

namespace {

using kxdev::Bytes;
using kxdev::KeyFlaw;
using kxdev::KeyPress;
using kxdev::KeyRelease;
using kxdev::ScriptedKey;
using kxdev::TestScript;
using kxtest::LiveTest;
using kxtest::TextOf;

constexpr uint64_t kMs = 1000;

ScriptedKey RawKey(uint64_t at, uint8_t k, uint8_t s, KeyFlaw flaw = KeyFlaw::kNone) {
  ScriptedKey key;
  key.at = at;
  key.k = k;
  key.s = s;
  key.flaw = flaw;
  return key;
}

struct KeyEventCase {
  const char* name;
  ScriptedKey key;
  const char* shown;  // "Fn: ...  St: n", or nullptr for nothing
};

// Failures name the case, not its bytes.
void PrintTo(const KeyEventCase& c, std::ostream* os) {
  *os << c.name;
}

class RemoteKeyEventTest : public LiveTest, public ::testing::WithParamInterface<KeyEventCase> {};

// The event under test at 0, then a good press of s1 a few poll cycles later
// that shows polling went on.
TEST_P(RemoteKeyEventTest, ShowsTheLineAndSendsTheTextBack) {
  const KeyEventCase& c = GetParam();
  AddScripted(3, kxdev::kRemoteType, TestScript{{c.key, KeyPress(400 * kMs, 1)}, {}, 0});
  Begin(kxtest::kTestRemote);
  WaitForExitPrompt();
  RunFor(800 * kMs);
  EndWithEnter();

  std::vector<std::string> lines;
  std::vector<Bytes> texts;
  if (c.shown) {
    lines.push_back(std::string("idTX: 3  ") + c.shown);
    texts.push_back(TextOf(c.shown));
  }
  lines.push_back("idTX: 3  Fn: s1  St: 1");
  texts.push_back(TextOf("Fn: s1  St: 1"));
  EXPECT_EQ(RowsBeginning("idTX:"), lines);
  EXPECT_EQ(device->Texts(), texts);
  EXPECT_TRUE(device->Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoteKeyEventTest,
    ::testing::Values(
        KeyEventCase{"WorkedExampleS37Down", RawKey(0, 0x05, 0x21), "Fn: s37\x01  St: 1"},
        KeyEventCase{"CodeZeroIsOn", RawKey(0, 0x00, 0x00), "Fn: ON  St: 0"},
        KeyEventCase{"LastNamedCode", KeyRelease(0, 264), "Fn: LIBs  St: 0"},
        KeyEventCase{"LongestName", KeyPress(0, 260), "Fn: WINDOW\x02  St: 1"},
        KeyEventCase{"CodeBeyondTheTable", RawKey(0, 0x10, 0x60), "Fn: code 400  St: 0"},
        KeyEventCase{"HighestCode", RawKey(0, 0xFE, 0x7F), "Fn: code 638  St: 1"},
        // K = 0x80 travels doubled on the bus and inside the bridge's frame.
        KeyEventCase{"KIs80", RawKey(0, 0x80, 0x61), "Fn: code 512  St: 1"},
        KeyEventCase{"KIsFFWithAGoodChecksum", RawKey(0, 0xFF, 0x01), nullptr},
        KeyEventCase{"SIsFF", RawKey(0, 0x05, 0xFF), nullptr},
        KeyEventCase{"BadChecksum", RawKey(0, 0x05, 0x21, KeyFlaw::kBadChecksum), nullptr},
        KeyEventCase{"AnotherAddress", RawKey(0, 0x05, 0x21, KeyFlaw::kOtherAddress), nullptr},
        KeyEventCase{"AnotherSubCommand", RawKey(0, 0x05, 0x21, KeyFlaw::kOtherSubCommand),
                     nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The worked example on the bus: the text packet 80 A3 02, 42 spaces,
// "Fn: s37", 01, "  St: 1", NUL, spaces to 63 bytes, Checksum7 over 66 bytes.
TEST_F(LiveTest, WorkedExampleTextPacketBytes) {
  AddScripted(3, kxdev::kRemoteType, TestScript{{RawKey(0, 0x05, 0x21)}, {}, 0});
  Begin(kxtest::kTestRemote);
  WaitForExitPrompt();
  RunFor(300 * kMs);
  EndWithEnter();

  Bytes text(42, ' ');
  for (char ch : std::string("Fn: s37\x01  St: 1")) text.push_back(static_cast<uint8_t>(ch));
  text.push_back(0);
  text.resize(63, ' ');
  Bytes expected = {0x80, 0xA3, 0x02};
  expected.insert(expected.end(), text.begin(), text.end());
  expected = kxtest::WithChecksum7(expected);
  ASSERT_EQ(expected.size(), 67u);
  const std::vector<Bytes> packets = TestPackets();
  EXPECT_EQ(std::count(packets.begin(), packets.end(), expected), 1);
  EXPECT_EQ(RowsBeginning("idTX:"), std::vector<std::string>{"idTX: 3  Fn: s37\x01  St: 1"});
}

// Two key events in one answer: both shown, in order, each with its text.
TEST_F(LiveTest, TwoKeyEventsInOneAnswerShowInOrder) {
  AddScripted(3, kxdev::kRemoteType, TestScript{{KeyPress(0, 12), KeyRelease(0, 12)}, {}, 0});
  Begin(kxtest::kTestRemote);
  WaitForExitPrompt();
  RunFor(300 * kMs);
  EndWithEnter();
  EXPECT_EQ(RowsBeginning("idTX:"),
            (std::vector<std::string>{"idTX: 3  Fn: s12  St: 1", "idTX: 3  Fn: s12  St: 0"}));
  EXPECT_EQ(device->Texts(),
            (std::vector<Bytes>{TextOf("Fn: s12  St: 1"), TextOf("Fn: s12  St: 0")}));
}

// The text packet is on the bus before the line is on the screen.
TEST_F(LiveTest, TextPacketGoesOutBeforeTheLineIsPrinted) {
  AddScripted(3, kxdev::kRemoteType, TestScript{{KeyPress(0, 175)}, {}, 0});
  Begin(kxtest::kTestRemote);
  WaitForExitPrompt();
  RunFor(300 * kMs);
  EndWithEnter();
  const std::string line = "idTX: 3  Fn: CHANNEL  St: 1";
  ASSERT_TRUE(Showed(line));
  uint64_t text_start = UINT64_MAX;
  for (const kxdev::BusTransmission& t : bus->Transmissions())
    if (t.bytes.size() == 67) text_start = std::min(text_start, t.start);
  ASSERT_NE(text_start, UINT64_MAX);
  EXPECT_LT(text_start, FirstShown(line));
}

// A Remote without key events: nothing is shown, and it is polled with
// 80 63 02 65 and a listen of 20 000 us each cycle until ENTER.
TEST_F(LiveTest, SilentRemoteIsPolledUntilEnter) {
  AddScripted(3, kxdev::kRemoteType, TestScript{});
  Begin(kxtest::kTestRemote);
  WaitForExitPrompt();
  RunFor(1000 * kMs);
  EndWithEnter();
  EXPECT_TRUE(RowsBeginning("idTX:").empty());
  EXPECT_TRUE(device->Texts().empty());
  const std::vector<Bytes> packets = TestPackets();
  ASSERT_GE(packets.size(), 10u);  // a cycle lasts about 80 ms
  for (const Bytes& p : packets) EXPECT_EQ(kxtest::HexList(p), "80 63 02 65 ");
  // Each cycle listens for 20 000 us: 80 06 FF 20 4E 00 00 cs.
  const std::string wire = kxtest::HexList(desk->ReceivedBytes());
  EXPECT_NE(wire.find("80 06 ff 20 4e 00 00 0d "), std::string::npos);
  EXPECT_EQ(bridge->Ends(), 1);
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "-----Remote Test-----");
}

// ENTER still held from the connect prompt does not end the test: polling
// starts once it is released.
TEST_F(LiveTest, EnterHeldFromThePromptDoesNotEndTheTest) {
  AddScripted(3, kxdev::kRemoteType, TestScript{{KeyPress(0, 7)}, {}, 0});
  Begin(kxtest::kTestRemote, /*hold_enter=*/true);
  WaitForExitPrompt();
  // The program spins on the key, with nothing else to do.
  ASSERT_TRUE(pc.RunUntilWaiting());
  EXPECT_EQ(device->KeyPolls(), 0);
  EXPECT_FALSE(Showed("Disconnecting..."));
  pc.KeyUp(VK_RETURN);
  RunFor(300 * kMs);
  EXPECT_GT(device->KeyPolls(), 0);
  EXPECT_FALSE(Showed("Disconnecting..."));
  EndWithEnter();
  EXPECT_EQ(RowsBeginning("idTX:"), std::vector<std::string>{"idTX: 3  Fn: s7  St: 1"});
}

// ENTER pressed at the end of a poll cycle: the next cycle finds it down
// before it polls, and the test ends with the end frame.
TEST_F(LiveTest, EnterEndsTheTestAtTheNextPollCycle) {
  AddScripted(3, kxdev::kRemoteType, TestScript{});
  Begin(kxtest::kTestRemote);
  WaitForExitPrompt();
  RunFor(500 * kMs);
  const int polls = device->KeyPolls();
  const int listens = bridge->Listens();
  EndWithEnter();
  EXPECT_EQ(device->KeyPolls(), polls);
  EXPECT_EQ(bridge->Listens(), listens);
  EXPECT_EQ(bridge->Ends(), 1);
  const Bytes wire = desk->ReceivedBytes();
  ASSERT_GE(wire.size(), 3u);
  EXPECT_EQ(Bytes(wire.end() - 3, wire.end()), (Bytes{0x80, 0x08, 0x78}));
}

}  // namespace
