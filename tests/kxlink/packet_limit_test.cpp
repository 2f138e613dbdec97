// SendPeripheralPacket's limit: a packet whose bus-escaped form fills one
// 0x05 frame (255 bytes) goes out; one byte more ends the program with
// "Packet corrupt" before anything is sent.
#include <gtest/gtest.h>

#include "devices/scripted_peer.h"
#include "kxlink/bridge.h"
#include "platform/usb_control.h"
#include "shell/window_state.h"
#include "shell/terminal.h"
#include "tests/support/program.h"
#include "shell/command_session.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

struct LimitCase {
  const char* name;
  int eighties;  // bytes 0x80 among the 133 after the address byte
  bool sent;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class PacketLimitTest : public ::testing::TestWithParam<LimitCase> {
 protected:
  void TearDown() override { pc.Stop(); }
  kxp::Pc pc;
};

TEST_P(PacketLimitTest, EscapedPacketFitsOneFrameOrEndsTheProgram) {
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
  pc.Start([&]() -> int {
    g_main_window = nullptr;
    g_message_language = 1;
    ClearScreen();
    CreateDirectoryA("TEMP", nullptr);
    UsbOpen(0x1D2B, 0x0003);
    SendPeripheralPacket(packet.data(), 136);
    ClosePipes();
    return 0;
  });
  if (GetParam().sent) {
    ASSERT_TRUE(kxtest::RunUntilEnded(pc));
    EXPECT_EQ(pc.ExitCode(), 0);
    const kxdev::Bytes wire = desk->ReceivedBytes();
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(wire[2], 255);  // the bus-escaped length
    EXPECT_TRUE(pc.MessageBoxes().empty());
    return;
  }
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value() || pc.Ended(); }));
  ASSERT_TRUE(pc.OpenMessageBox().has_value());
  EXPECT_EQ(pc.OpenMessageBox()->caption, "Error");
  EXPECT_EQ(pc.OpenMessageBox()->text, "Packet corrupt");
  EXPECT_TRUE(desk->ReceivedBytes().empty());
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, PacketLimitTest,
                         ::testing::Values(LimitCase{"Escaped255", 119, true},
                                           LimitCase{"Escaped256", 120, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
