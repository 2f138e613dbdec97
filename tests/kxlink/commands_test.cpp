// Update Remote and Update Receiver: the choice between the application-mode
// path and the "TECHNICAL SERVICE" path, the questions, and the ending.
#include <algorithm>

#include "tests/kxlink/kxlink_fixture.h"

namespace {

using kxdev::Bytes;
using kxtest::KxLinkTest;

struct Peer {
  uint8_t address;
  uint8_t type;
};

struct ServicePathCase {
  const char* name;
  int command;
  const char* peripheral;
  std::vector<Peer> peers;
};

void PrintTo(const ServicePathCase& c, std::ostream* os) {
  *os << c.name;
}

class ServicePathTest : public KxLinkTest, public ::testing::WithParamInterface<ServicePathCase> {};

// Not exactly one peripheral of the right type: both questions name the
// peripheral; the right arrow updates nothing, and the bus use still ends.
TEST_P(ServicePathTest, AsksBothQuestionsAndTheRightArrowUpdatesNothing) {
  const ServicePathCase& c = GetParam();
  std::vector<std::shared_ptr<kxdev::PeripheralFirmware>> peers;
  // The peripherals join the bus before the command is picked, because discovery runs within it.
  // The pointers are kept for the check on their requests below.
  for (const Peer& p : c.peers) peers.push_back(AddPeripheral(p.address, p.type));
  PickCommand(c.command);
  const std::string name = c.peripheral;
  Answer(name + " TECHNICAL SERVICE update? [ENTER] yes, [->] no", VK_RIGHT);
  RunToEnd();
  EXPECT_TRUE(Showed("No " + name + " connection to KX-LINK?"));
  // The service question does not contain this text, as "TECHNICAL SERVICE" stands between the
  // name and "update?", so the check tells the two questions apart.
  EXPECT_FALSE(Showed(name + " update? [ENTER] yes, [->] no"));
  EXPECT_TRUE(Matching("Switch off Remote, put jumper(s)").empty());
  EXPECT_TRUE(Matching("Disconnect Receiver of KX-LINK, put jumper").empty());
  EXPECT_FALSE(Showed("Updating " + name + "..."));
  // Discovery has gone out by now, so an empty list means that no request of the update itself
  // reached a peripheral.
  for (const auto& peer : peers) EXPECT_TRUE(peer->Requests().empty());
  // Discovery only, then the end frame and the disconnection.
  EXPECT_EQ(BusTransmissions(), std::vector<Bytes>{Bytes({0x80, 0xE0, 0x60})});
  EXPECT_EQ(bridge->Ends(), 1);
  EXPECT_TRUE(Showed("Disconnecting..."));
  const Bytes wire = desk->ReceivedBytes();
  // Guards the iterator arithmetic below: with fewer than three bytes, end() - 3 would lie before
  // the start.
  ASSERT_GE(wire.size(), 3u);
  EXPECT_EQ(Bytes(wire.end() - 3, wire.end()), (Bytes{0x80, 0x08, 0x78}));
}

// There must be one peripheral in all, and of the right type. ReceiverWithARemoteAndAReceiver has
// exactly one receiver and still takes the service path, because a remote shares the bus.
INSTANTIATE_TEST_SUITE_P(
    Table, ServicePathTest,
    ::testing::Values(
        ServicePathCase{"RemoteWithNothingOnTheBus", kxtest::kUpdateRemote, "Remote", {}},
        ServicePathCase{"RemoteWithTwoRemotes",
                        kxtest::kUpdateRemote,
                        "Remote",
                        {{2, kxdev::kRemoteType}, {6, kxdev::kRemoteType}}},
        ServicePathCase{"RemoteWithOnlyAReceiver",
                        kxtest::kUpdateRemote,
                        "Remote",
                        {{4, kxdev::kReceiverType}}},
        ServicePathCase{"ReceiverWithOnlyARemote",
                        kxtest::kUpdateReceiver,
                        "Receiver",
                        {{4, kxdev::kRemoteType}}},
        ServicePathCase{"ReceiverWithARemoteAndAReceiver",
                        kxtest::kUpdateReceiver,
                        "Receiver",
                        {{1, kxdev::kRemoteType}, {9, kxdev::kReceiverType}}},
        ServicePathCase{
            "ReceiverWithAVexpod", kxtest::kUpdateReceiver, "Receiver", {{5, kxdev::kVexpodType}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KxLinkTest, RightArrowAtTheUpdateQuestionUpdatesNothing) {
  auto remote = AddPeripheral(3, kxdev::kRemoteType);
  PickCommand(kxtest::kUpdateRemote);
  Answer("Remote update? [ENTER] yes, [->] no", VK_RIGHT);
  RunToEnd();
  EXPECT_TRUE(remote->Requests().empty());
  EXPECT_FALSE(Showed("No Remote connection to KX-LINK?"));
  // The one transmission is the discovery packet, so declining puts nothing more on the bus. The
  // end frame is for the bridge and is counted apart by Ends().
  EXPECT_EQ(BusTransmissions().size(), 1u);
  EXPECT_EQ(bridge->Ends(), 1);
  EXPECT_TRUE(Showed("Disconnecting..."));
  // The result -1 stands for no difference: the flash still holds the old firmware.
  EXPECT_EQ(kxtest::FirstDifference(remote->Flash()->Contents(), kxtest::OldPeripheralFirmware()),
            -1);
}

// The command's frames in order: bit rate 250 000, discovery, listen, then
// (after the operator's answer) the end frame.
TEST_F(KxLinkTest, ConnectsPromptsDiscoversAndEnds) {
  AddPeripheral(7, kxdev::kReceiverType);
  PickCommand(kxtest::kUpdateReceiver);
  Answer("Receiver update? [ENTER] yes, [->] no", VK_RIGHT);
  RunToEnd();
  EXPECT_TRUE(Showed("Connect Receiver to KX-LINK port on ZANTIKO, switch on Receiver,"));
  EXPECT_TRUE(Showed(" wait until Initialization of Receiver is finished (RXD & TXD leds off)"));
  // The whole stream is compared, so a frame too many or out of order fails. 90 D0 03 00 is 250000
  // with the lowest byte first, and the doubled 0x80 is the discovery packet's own start byte.
  const Bytes expected = {0x80, 0x04, 0x90, 0xD0, 0x03, 0x00, 0x19,        // 250000
                          0x80, 0x05, 0x03, 0x80, 0x80, 0xE0, 0x60, 0xB8,  // discovery
                          0x80, 0x06, 0xFF, 0x00, 0x7D, 0x00, 0x00, 0xFE,  // listen
                          0x80, 0x08, 0x78};                               // end
  EXPECT_EQ(kxtest::HexList(desk->ReceivedBytes()), kxtest::HexList(expected));
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "-----Receiver Update-----");
}

class NoDeskTest : public KxLinkTest {
 protected:
  // gtest constructs the fixture before it calls SetUp, so the flag is already cleared when the
  // setup runs.
  NoDeskTest() { attach_desk_ = false; }
};

TEST_F(NoDeskTest, BodyIsSkippedAndTheLinkStillCloses) {
  StartProgram();
  ASSERT_TRUE(pc.PickMenu(kxtest::kUpdateRemote));
  // The message alone is not enough: waiting until the program wants keys as well keeps the checks
  // for absent texts from being made too early.
  ASSERT_TRUE(pc.RunUntil(
      [&] { return Showed("Disconnecting...") && pc.NowWaiting() == kxp::Waiting::kKeys; }));
  EXPECT_TRUE(Showed("ZANTIKO not found"));
  EXPECT_TRUE(Matching("Connect Remote").empty());
  // With a desk the heading opens the log, as the test above checks for the Receiver, so its
  // absence here shows that the body did not run.
  const std::vector<std::string> log = LogLines();
  EXPECT_EQ(std::find(log.begin(), log.end(), "-----Remote Update-----"), log.end());
}

}  // namespace
