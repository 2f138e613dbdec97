// SendPeripheralPacket's limit: a packet whose bus-escaped form fills one
// 0x05 frame (255 bytes) goes out; one byte more is refused before anything
// is sent, and the update whose row it was ends the program with "Packet
// corrupt".
#include <gtest/gtest.h>

#include "devices/scripted_peer.h"
#include "kxlink/bridge.h"
#include "kxlink/peripheral_update.h"
#include "platform/usb_control.h"
#include "shell/window_state.h"
#include "shell/terminal.h"
#include "tests/kxlink/kxlink_fixture.h"
#include "tests/support/program.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

struct LimitCase {
  const char* name;
  // The unescaped packet has 136 bytes and each of these adds one when doubled: 119 give 255, 120
  // give 256.
  int eighties;  // bytes 0x80 among the 133 after the address byte
  bool sent;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

const auto kLimitCases =
    ::testing::Values(LimitCase{"Escaped255", 119, true}, LimitCase{"Escaped256", 120, false});

class PacketLimitTest : public ::testing::TestWithParam<LimitCase> {
 protected:
  // Runs after a failed ASSERT too, so the program is stopped however the test body was left.
  void TearDown() override { pc.Stop(); }
  kxp::Pc pc;
};

TEST_P(PacketLimitTest, EscapedPacketFitsOneFrameOrIsRefused) {
  auto desk = std::make_shared<kxdev::ScriptedPeer>();
  kxp::UsbAttachment attachment;
  attachment.vendor = 0x1D2B;
  attachment.product = 0x0003;
  kxp::AttachUsbDevice(attachment, desk);
  // A program-row packet: 80, 23, 02, address, 128 data bytes, Checksum7.
  std::vector<uint8_t> packet(136, 0x11);
  packet[0] = 0x80;
  packet[1] = 0x23;
  packet[2] = 0x02;
  for (int i = 0; i < GetParam().eighties; ++i) packet[3 + i] = 0x80;
  packet[135] = Checksum7(packet.data(), 135);
  bool sent = !GetParam().sent;
  pc.Start([&]() -> int {
    g_main_window = nullptr;
    g_message_language = 1;
    ClearScreen();
    CreateDirectoryA("TEMP", nullptr);
    UsbOpen(0x1D2B, 0x0003);
    sent = SendPeripheralPacket(packet.data(), 136);
    ClosePipes();
    return 0;
  });
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 0);
  EXPECT_TRUE(pc.MessageBoxes().empty());
  EXPECT_EQ(sent, GetParam().sent);
  if (GetParam().sent) {
    const kxdev::Bytes wire = desk->ReceivedBytes();
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(wire[2], 255);  // the bus-escaped length
    return;
  }
  EXPECT_TRUE(desk->ReceivedBytes().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, PacketLimitTest, kLimitCases,
                         [](const auto& info) { return std::string(info.param.name); });

// The same limit met by an update's row: the row at 0 holds the bytes 0x80
// among its data (its address 00 00 00 00 holds none). A row that fits is
// programmed; one that does not ends the program through the error box, the
// row unsent.
class RowLimitTest : public kxtest::KxLinkTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RowLimitTest, RowThatDoesNotFitEndsTheProgram) {
  constexpr uint8_t kAddress = 3;
  auto peripheral = AddPeripheral(kAddress, 0);
  std::vector<uint8_t> image(128, 0x11);
  for (int i = 0; i < GetParam().eighties; ++i) image[i] = 0x80;
  std::string screen;  // the terminal after the update
  pc.Start([&]() -> int {
    g_main_window = nullptr;
    g_message_language = 1;
    ClearScreen();
    CreateDirectoryA("TEMP", nullptr);
    if (!ConnectCommand(ReceiveThread, "-----Remote Update-----\n")) return 2;
    BridgeSetBaud(kBusRate);
    UpdatePeripheral(kAddress, image.data(), static_cast<uint32_t>(image.size()));
    screen = kxtest::BufferText();
    BridgeEnd();
    DisconnectCommand(Farewell::kSayDisconnecting);
    return 0;
  });
  std::vector<kxdev::PeripheralRequest> requests = {{kxdev::PeripheralRequest::kBegin, 0}};
  for (uint32_t block = 0; block < 16; ++block)
    if (block != 1) requests.push_back({kxdev::PeripheralRequest::kErase, block});
  if (GetParam().sent) {
    ASSERT_TRUE(kxtest::RunUntilEnded(pc));
    EXPECT_EQ(pc.ExitCode(), 0);
    EXPECT_TRUE(pc.MessageBoxes().empty());
    EXPECT_NE(screen.find("...OK..."), std::string::npos);
    requests.push_back({kxdev::PeripheralRequest::kProgram, 0});
    requests.push_back({kxdev::PeripheralRequest::kEnd, 0});
    EXPECT_EQ(peripheral->Requests(), requests);
    const std::vector<uint8_t> flash = peripheral->Flash()->Contents();
    EXPECT_EQ(std::vector<uint8_t>(flash.begin(), flash.begin() + 128), image);
    return;
  }
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value() || pc.Ended(); }));
  ASSERT_TRUE(pc.OpenMessageBox().has_value());
  EXPECT_EQ(pc.OpenMessageBox()->caption, "Error");
  EXPECT_EQ(pc.OpenMessageBox()->text, "Packet corrupt");
  // Begin and the erases went out and were answered; the row did not.
  EXPECT_EQ(peripheral->Requests(), requests);
  const std::string shown = kxtest::BufferText();
  EXPECT_NE(shown.find("Erasing Block 15..."), std::string::npos);
  EXPECT_EQ(shown.find("Programing address"), std::string::npos);
  EXPECT_EQ(shown.find("...ERROR..."), std::string::npos);
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, RowLimitTest, kLimitCases,
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
