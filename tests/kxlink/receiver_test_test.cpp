// Test Receiver: the RemoteID chosen with [1]-[9] and [A]-[C] goes to the
// Receiver once; each key event it hears shows with the signal level last
// received. And for both live tests: anything but exactly one peripheral of
// the right type gives the "No ... connection" line and ends the bus use.
#include <algorithm>
#include <ostream>

#include "tests/kxlink/live_fixture.h"

namespace {

using kxdev::Bytes;
using kxdev::KeyFlaw;
using kxdev::KeyPress;
using kxdev::ScriptedKey;
using kxdev::ScriptedLevel;
using kxdev::TestScript;
using kxtest::LiveTest;
using kxtest::TextOf;

// Simulated time is in microseconds, so 500 * kMs is half a second.
constexpr uint64_t kMs = 1000;

// The digit keys give 1 to 9 and the letters A, B and C give 10, 11 and 12. The address is that of
// the Receiver and is independent of the RemoteID.
struct RemoteIdCase {
  const char* name;
  uint8_t address;
  std::vector<int> keys;  // held together when the choice begins
  uint8_t remote_id;
};

// Failures name the case, not its bytes.
void PrintTo(const RemoteIdCase& c, std::ostream* os) {
  *os << c.name;
}

class RemoteIdTest : public LiveTest, public ::testing::WithParamInterface<RemoteIdCase> {};

// The choice is checked at three places: what the Receiver took, the first test packet on the bus,
// and the idTX shown on the screen. The scripted key event is there because a line with the ids
// appears only when the Receiver has heard a key.
TEST_P(RemoteIdTest, SentOnceAndShownAsIdTx) {
  const RemoteIdCase& c = GetParam();
  AddScripted(c.address, kxdev::kReceiverType,
              TestScript{{KeyPress(0, 2)}, {ScriptedLevel{0, 0x33, false}}, 0});
  Begin(kxtest::kTestReceiver);
  ChooseRemoteId(c.keys);
  RunFor(500 * kMs);
  EndWithEnter();

  // Comparing with a vector of one element also proves that the RemoteID was not sent a second
  // time during the half second of polling.
  EXPECT_EQ(device->RemoteIds(), std::vector<uint8_t>{c.remote_id});
  const std::vector<Bytes> packets = TestPackets();
  ASSERT_FALSE(packets.empty());
  // For address 5 and RemoteID 1 this is 80 A5 01 and 01, with checksum 27: A5 + 01 + 01 = A7, and
  // A7 AND 7F = 27.
  EXPECT_EQ(packets[0], kxtest::WithChecksum7(
                            {0x80, static_cast<uint8_t>(0xA0 + c.address), 0x01, c.remote_id}));
  const std::string id = "idRX: " + std::to_string(c.address) +
                         "  idTX: " + std::to_string(c.remote_id) + "  signalLevel: ";
  const std::vector<std::string> rows = RowsBeginning("idRX:");
  ASSERT_EQ(rows.size(), 1u);
  // Only the part up to the level is compared; SignalLevelTest checks the level and the key text.
  EXPECT_EQ(rows[0].substr(0, id.size()), id);
  EXPECT_TRUE(device->Violations().empty());
}

// The B and 3 case shows that the digit wins when both are down, although B comes first in the
// list.
INSTANTIATE_TEST_SUITE_P(Table, RemoteIdTest,
                         ::testing::Values(RemoteIdCase{"Digit1", 5, {'1'}, 1},
                                           RemoteIdCase{"Digit9", 5, {'9'}, 9},
                                           RemoteIdCase{"LetterA", 5, {'A'}, 10},
                                           RemoteIdCase{"LetterCGives12", 5, {'C'}, 12},
                                           RemoteIdCase{"ThreeAndBTogetherGive3", 5, {'B', '3'}, 3},
                                           RemoteIdCase{"FiveAtAddressTwo", 2, {'5'}, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes the key by value and returns the changed copy, so calls can be nested inside a table
// entry. The delay leaves `at` alone: the event still belongs to its time but is relayed later.
ScriptedKey Delayed(ScriptedKey key, uint64_t delay) {
  key.delay = delay;
  return key;
}

ScriptedKey WithFlaw(ScriptedKey key, KeyFlaw flaw) {
  key.flaw = flaw;
  return key;
}

// Sets the two bytes directly, for events with 0xFF in either of them. The table expects no line
// and no text for those.
ScriptedKey RawKey(uint64_t at, uint8_t k, uint8_t s) {
  ScriptedKey key;
  key.at = at;
  key.k = k;
  key.s = s;
  return key;
}

// Each entry of `shown` stands for one screen row and one text packet sent to the Receiver, in
// order. An event that must be ignored simply has no entry, and a valid key event later in the
// same script proves that polling went on after it.
struct LevelCase {
  const char* name;
  TestScript script;
  std::vector<std::string> shown;  // after "idRX: 5  idTX: 4  "
};

// Failures name the case, not its bytes.
void PrintTo(const LevelCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalLevelTest : public LiveTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(SignalLevelTest, KeyEventsShowTheLevelLastReceived) {
  const LevelCase& c = GetParam();
  AddScripted(5, kxdev::kReceiverType, c.script);
  Begin(kxtest::kTestReceiver);
  ChooseRemoteId({'4'});
  // The latest event in the table comes at 900 ms, which leaves about three poll cycles of 95 ms
  // for it to be fetched and shown.
  RunFor(1200 * kMs);
  EndWithEnter();
  std::vector<std::string> lines;
  std::vector<Bytes> texts;
  for (const std::string& shown : c.shown) {
    lines.push_back("idRX: 5  idTX: 4  " + shown);
    // The text packet carries only the part from "Fn: " on; the ids and the signal level are for
    // the screen alone. Every entry must therefore contain "Fn: ".
    texts.push_back(TextOf(shown.substr(shown.find("Fn: "))));
  }
  // Whole rows are compared, so an extra line from a flawed event fails the test just as a missing
  // one does.
  EXPECT_EQ(RowsBeginning("idRX:"), lines);
  EXPECT_EQ(device->Texts(), texts);
  EXPECT_TRUE(device->Violations().empty());
}

// A poll cycle (key poll, signal poll, listen) lasts about 95 ms; the events
// are far enough apart to fall into different cycles unless said otherwise.
INSTANTIATE_TEST_SUITE_P(
    Table, SignalLevelTest,
    ::testing::Values(
        LevelCase{"KeyEventBeforeAnyLevelShows00",
                  TestScript{{KeyPress(0, 37)}, {}, 0},
                  {"signalLevel: 00  Fn: s37  St: 1"}},
        LevelCase{"Level9AThenKIsFFPrintsNothing",
                  TestScript{{RawKey(300 * kMs, 0xFF, 0x01), KeyPress(600 * kMs, 1)},
                             {ScriptedLevel{0, 0x9A, false}},
                             0},
                  {"signalLevel: 9a  Fn: s1  St: 1"}},
        // The key event's answer comes before the level's in the same
        // listen: the line still shows the level before.
        LevelCase{"KeyEventBeforeLevelInOneAnswerShowsTheOldLevel",
                  TestScript{{KeyPress(0, 3)}, {ScriptedLevel{0, 0x9A, false}}, 0},
                  {"signalLevel: 00  Fn: s3  St: 1"}},
        // The Receiver relays the key event late: level then key event in
        // one answer.
        LevelCase{
            "LevelThenKeyEventInOneAnswerShowsTheNewLevel",
            TestScript{{Delayed(KeyPress(0, 3), 35 * kMs)}, {ScriptedLevel{0, 0x9A, false}}, 0},
            {"signalLevel: 9a  Fn: s3  St: 1"}},
        LevelCase{"LevelWithBadChecksumKeepsTheOldLevel",
                  TestScript{{KeyPress(600 * kMs, 48)},
                             {ScriptedLevel{0, 0x40, false}, ScriptedLevel{200 * kMs, 0x9A, true}},
                             0},
                  {"signalLevel: 40  Fn: s48  St: 1"}},
        LevelCase{"LevelChangesOverTime",
                  TestScript{{KeyPress(300 * kMs, 155), KeyPress(900 * kMs, 156)},
                             {ScriptedLevel{0, 0x20, false}, ScriptedLevel{600 * kMs, 0xFE, false}},
                             0},
                  {"signalLevel: 20  Fn: \x02\x02  St: 1", "signalLevel: fe  Fn: \x01\x01  St: 1"}},
        LevelCase{"FlawedKeyEventsShowNothing",
                  TestScript{{WithFlaw(KeyPress(0, 9), KeyFlaw::kBadChecksum),
                              WithFlaw(KeyPress(200 * kMs, 9), KeyFlaw::kOtherAddress),
                              WithFlaw(KeyPress(400 * kMs, 9), KeyFlaw::kOtherSubCommand),
                              RawKey(600 * kMs, 0x09, 0xFF), KeyPress(800 * kMs, 10)},
                             {ScriptedLevel{0, 0x11, false}},
                             0},
                  {"signalLevel: 11  Fn: s10  St: 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each cycle: the key poll 80 65 02, the signal poll 80 65 01, a listen of
// 30 000 us; the RemoteID only once, first.
TEST_F(LiveTest, ReceiverIsPolledForKeysThenLevel) {
  // An empty script has no key events and no levels, so the bus carries nothing but the regular
  // polling after the RemoteID.
  AddScripted(5, kxdev::kReceiverType, TestScript{});
  Begin(kxtest::kTestReceiver);
  ChooseRemoteId({'7'});
  RunFor(600 * kMs);
  EndWithEnter();
  const std::vector<Bytes> packets = TestPackets();
  // One RemoteID packet and at least three cycles of two polls each.
  ASSERT_GE(packets.size(), 7u);
  EXPECT_EQ(packets[0], kxtest::WithChecksum7({0x80, 0xA5, 0x01, 0x07}));
  // Packet 0 is the RemoteID, so odd places hold the key poll 80 65 02 67 and even places the
  // signal poll 80 65 01 66.
  for (size_t i = 1; i < packets.size(); ++i)
    EXPECT_EQ(packets[i], kxtest::WithChecksum7({0x80, 0x65, static_cast<uint8_t>(i % 2 ? 2 : 1)}))
        << "packet " << i;
  // One packet plus two for each cycle is odd. An even count would mean that the test ended
  // between a key poll and its signal poll.
  EXPECT_EQ(packets.size() % 2, 1u);  // whole cycles only
  // 80 06 FF 30 75 00 00 cs.
  const std::string wire = kxtest::HexList(desk->ReceivedBytes());
  // FF is the most bytes wanted and 30 75 00 00 the window, 0x7530 = 30000, low byte first. The
  // last byte brings the sum of the frame to a multiple of 256: the bytes before it add up to
  // 0x22A, and 0x2A + 0xD6 = 0x100.
  EXPECT_NE(wire.find("80 06 ff 30 75 00 00 d6 "), std::string::npos);
  EXPECT_TRUE(RowsBeginning("idRX:").empty());
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "-----Receiver Test-----");
}

// The desk answers each listen of the test `answer` after its window: the
// PC waits the window and 30 000 us for it. Just inside, the key event shows; just
// outside, every answer is late and thrown away before the next listen.
struct LiveAnswerTimeCase {
  const char* name;
  int command;
  uint8_t type;
  // Microseconds of delay after the window. With 30000 allowed, the table's 29800 and 30200 lie
  // 200 to either side of the limit.
  uint64_t answer;
  bool shown;
};

// Failures name the case, not its bytes.
void PrintTo(const LiveAnswerTimeCase& c, std::ostream* os) {
  *os << c.name;
}

class LiveAnswerTimeTest : public LiveTest,
                           public ::testing::WithParamInterface<LiveAnswerTimeCase> {};

// Runs the same key event against both commands with only the delay of the answer changed, and
// expects either both the line and its text packet or neither of them.
TEST_P(LiveAnswerTimeTest, KeyEventCountsWithinWindowAndGrace) {
  const LiveAnswerTimeCase& c = GetParam();
  AddScripted(6, c.type, TestScript{{KeyPress(200 * kMs, 33)}, {ScriptedLevel{0, 0x21, false}}, 0});
  Begin(c.command);
  // Test Remote has no RemoteID prompt, so waiting for one there would never succeed.
  if (c.command == kxtest::kTestReceiver) ChooseRemoteId({'1'});
  // The exit prompt marks the end of discovery; the delay must not be set earlier, or the
  // peripheral might not be found at all.
  WaitForExitPrompt();
  bridge->SetAnswerDelay(c.answer);  // discovery went at the usual pace
  RunFor(600 * kMs);
  EndWithEnter();
  // Polls must have reached the peripheral even in the late cases, so that a missing line comes
  // from the lateness of the answers and not from a test that never polled.
  EXPECT_GT(device->KeyPolls(), 3);
  EXPECT_EQ(device->Texts().size(), c.shown ? 1u : 0u);
  const std::string line = c.command == kxtest::kTestRemote
                               ? "idTX: 6  Fn: s33  St: 1"
                               : "idRX: 6  idTX: 1  signalLevel: 21  Fn: s33  St: 1";
  EXPECT_EQ(Showed(line), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LiveAnswerTimeTest,
    ::testing::Values(LiveAnswerTimeCase{"RemoteJustInside", kxtest::kTestRemote,
                                         kxdev::kRemoteType, 29'800, true},
                      LiveAnswerTimeCase{"RemoteJustOutside", kxtest::kTestRemote,
                                         kxdev::kRemoteType, 30'200, false},
                      LiveAnswerTimeCase{"ReceiverJustInside", kxtest::kTestReceiver,
                                         kxdev::kReceiverType, 29'800, true},
                      LiveAnswerTimeCase{"ReceiverJustOutside", kxtest::kTestReceiver,
                                         kxdev::kReceiverType, 30'200, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct Peer {
  uint8_t address;
  uint8_t type;
};

// `peripheral` is the word expected in the message, and `peers` is everything on the bus. An empty
// list means that nobody answers the discovery.
struct NoConnectionCase {
  const char* name;
  int command;
  const char* peripheral;
  std::vector<Peer> peers;
};

// Failures name the case, not its bytes.
void PrintTo(const NoConnectionCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyReadOutNoConnectionTest : public LiveTest,
                                   public ::testing::WithParamInterface<NoConnectionCase> {};

// Discovery must fail before any live polling starts. The checks cover the message, the prompts
// that must not appear, the single packet on the bus and the orderly end of the bridge's use.
TEST_P(KeyReadOutNoConnectionTest, SaysSoAndEndsTheBusUse) {
  const NoConnectionCase& c = GetParam();
  std::vector<std::shared_ptr<kxdev::PeripheralFirmware>> peers;
  for (const Peer& p : c.peers) {
    peers.push_back(AddPeripheral(p.address, p.type));
    // Every peer has a key event and a level ready, so the test does not pass merely because there
    // was nothing to report.
    peers.back()->SetTestScript(TestScript{{KeyPress(0, 1)}, {ScriptedLevel{0, 1, false}}, 0});
  }
  Begin(c.command);
  // No key is pressed after the connect prompt: the command has to reach its ending by itself.
  ASSERT_TRUE(pc.RunUntil(
      [&] { return Showed("Disconnecting...") && pc.NowWaiting() == kxp::Waiting::kKeys; }));
  EXPECT_TRUE(Showed(std::string("No ") + c.peripheral + " connection to KX-LINK?"));
  EXPECT_FALSE(Showed("Push [ENTER] on PC-Keyboard to exit"));
  EXPECT_TRUE(Matching("Switch on Remote & press").empty());
  // Called without a bit rate, so this covers all traffic from the start: one discovery packet,
  // whose checksum is E0 AND 7F = 60, and no test packet after it.
  EXPECT_EQ(BusTransmissions(), std::vector<Bytes>{Bytes({0x80, 0xE0, 0x60})});
  for (const auto& peer : peers) EXPECT_EQ(peer->KeyPolls(), 0);
  EXPECT_EQ(bridge->Ends(), 1);
  const Bytes wire = desk->ReceivedBytes();
  ASSERT_GE(wire.size(), 3u);
  // Taking the last three bytes shows that nothing was sent to the desk after this frame. Its
  // checksum again completes the sum: 80 + 08 + 78 = 0x100.
  EXPECT_EQ(Bytes(wire.end() - 3, wire.end()), (Bytes{0x80, 0x08, 0x78}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyReadOutNoConnectionTest,
    ::testing::Values(
        NoConnectionCase{"RemoteWithNothingOnTheBus", kxtest::kTestRemote, "Remote", {}},
        NoConnectionCase{"RemoteBesideAReceiver",
                         kxtest::kTestRemote,
                         "Remote",
                         {{3, kxdev::kRemoteType}, {5, kxdev::kReceiverType}}},
        NoConnectionCase{
            "RemoteWithOnlyAReceiver", kxtest::kTestRemote, "Remote", {{5, kxdev::kReceiverType}}},
        NoConnectionCase{
            "RemoteWithOnlyAVexpod", kxtest::kTestRemote, "Remote", {{14, kxdev::kVexpodType}}},
        NoConnectionCase{"ReceiverWithNothingOnTheBus", kxtest::kTestReceiver, "Receiver", {}},
        NoConnectionCase{"ReceiverWithTwoReceivers",
                         kxtest::kTestReceiver,
                         "Receiver",
                         {{5, kxdev::kReceiverType}, {6, kxdev::kReceiverType}}},
        NoConnectionCase{"ReceiverWithOnlyARemote",
                         kxtest::kTestReceiver,
                         "Receiver",
                         {{3, kxdev::kRemoteType}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
