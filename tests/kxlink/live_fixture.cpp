/*
 * Drives the live tests of Remote and Receiver: a scripted peripheral goes on the bus, the program
 * is started and led through its prompts, and the screen rows and bus packets are read back
 * afterwards. A test calls AddScripted first, then Begin, for the Receiver also ChooseRemoteId,
 * then lets time pass and ends with EndWithEnter. The waits insist on a key wait where a press
 * follows, so that the press meets a program ready for it.
 */
#include "tests/kxlink/live_fixture.h"

#include "shell/terminal.h"
#include "tests/support/program.h"

namespace kxtest {

kxdev::Bytes WithChecksum7(kxdev::Bytes packet) {
  uint8_t sum = 0;
  for (size_t i = 1; i < packet.size(); ++i) sum = static_cast<uint8_t>(sum + packet[i]);
  packet.push_back(sum & 0x7F);
  return packet;
}

// The shown part starts at byte 42 and a 0 follows it directly, so it may have at most 20
// characters. "Fn: s37  St: 1" has 14, which puts the 0 at byte 56 and leaves spaces after it.
kxdev::Bytes TextOf(const std::string& shown) {
  kxdev::Bytes text(63, ' ');
  std::copy(shown.begin(), shown.end(), text.begin() + 42);
  text[42 + shown.size()] = 0;
  return text;
}

std::shared_ptr<kxdev::PeripheralFirmware> LiveTest::AddScripted(uint8_t address, uint8_t type,
                                                                 kxdev::TestScript script) {
  auto peripheral = AddPeripheral(address, type);
  peripheral->SetTestScript(std::move(script));
  device = peripheral;
  return peripheral;
}

void LiveTest::Begin(int command, bool hold_enter) {
  StartProgram("ST");
  ASSERT_TRUE(pc.PickMenu(command));
  ASSERT_TRUE(pc.RunUntil([&] {
    return Showed("Push [ENTER] on PC-Keyboard to continue") &&
           pc.NowWaiting() == kxp::Waiting::kKeys;
  }));
  if (hold_enter) {
    pc.KeyDown(VK_RETURN);
  } else {
    ASSERT_TRUE(pc.PressKey(VK_RETURN));
  }
}

void LiveTest::ChooseRemoteId(const std::vector<int>& keys) {
  ASSERT_TRUE(pc.RunUntil([&] {
    return Showed("Switch on Remote & press [1]-[9] or [A]-[C] (RemoteID number 1-12) on PC") &&
           pc.NowWaiting() == kxp::Waiting::kKeys;
  }));
  // All keys go down before the program runs on, so it sees them together. They stay down until
  // the exit prompt shows.
  for (int key : keys) pc.KeyDown(key);
  ASSERT_TRUE(pc.RunUntil([&] { return Showed("Push [ENTER] on PC-Keyboard to exit"); }));
  for (int key : keys) pc.KeyUp(key);
}

void LiveTest::RunFor(uint64_t micros) {
  const uint64_t until = pc.Now() + micros;
  ASSERT_TRUE(pc.RunUntil([&] { return pc.Now() >= until; }));
}

void LiveTest::WaitForExitPrompt() {
  ASSERT_TRUE(pc.RunUntil([&] {
    return Showed("Push [ENTER] on PC-Keyboard to exit") && pc.NowWaiting() == kxp::Waiting::kKeys;
  }));
}

void LiveTest::EndWithEnter() {
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(pc.RunUntil(
      [&] { return Showed("Disconnecting...") && pc.NowWaiting() == kxp::Waiting::kKeys; }));
}

std::vector<std::string> LiveTest::RowsBeginning(const std::string& prefix) const {
  std::vector<std::string> rows;
  for (int row = 0; row < kTermRows; ++row) {
    std::string line = BufferRow(row);
    // On an empty row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.rfind(prefix, 0) == 0) rows.push_back(line);
  }
  return rows;
}

std::vector<kxdev::Bytes> LiveTest::TestPackets() const {
  std::vector<kxdev::Bytes> packets;
  // Discovery packets carry 0xE0 as their second byte and are dropped wherever they occur.
  for (const kxdev::Bytes& t : BusTransmissions(kxdev::kPeripheralRate))
    if (t.size() >= 2 && t[1] != 0xE0) packets.push_back(t);
  return packets;
}

}  // namespace kxtest
