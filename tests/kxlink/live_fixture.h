// Test Remote and Test Receiver driven through the scripted operator, with a
// Remote or Receiver on the simulated bus whose key events (and signal
// level) a script gives over time.
#pragma once

#include <string>
#include <vector>

#include "tests/kxlink/kxlink_fixture.h"

namespace kxtest {

constexpr int kTestRemote = 107;
constexpr int kTestReceiver = 108;

// A test packet with its Checksum7 (the sum of the bytes after the 80, AND
// 0x7F) appended.
kxdev::Bytes WithChecksum7(kxdev::Bytes packet);
// The 63 text bytes of a text packet that carries `shown` ("Fn: ...  St: n").
kxdev::Bytes TextOf(const std::string& shown);

class LiveTest : public KxLinkTest {
 protected:
  std::shared_ptr<kxdev::PeripheralFirmware> AddScripted(uint8_t address, uint8_t type,
                                                         kxdev::TestScript script);
  // Starts the program in service mode, picks the command and answers the
  // connect prompt with ENTER (kept held with `hold_enter`).
  void Begin(int command, bool hold_enter = false);
  // For Test Receiver: holds the keys down when the RemoteID prompt shows,
  // until the program has sent the RemoteID, then releases them.
  void ChooseRemoteId(const std::vector<int>& keys);
  // Lets the program run that much simulated time; inside a live test it
  // stops where a poll cycle has ended (its message pump).
  void RunFor(uint64_t micros);
  // Waits for "Push [ENTER] on PC-Keyboard to exit".
  void WaitForExitPrompt();
  // Presses ENTER and runs until the command has ended ("Disconnecting...").
  void EndWithEnter();
  // The rows of the screen that begin with the prefix, top to bottom.
  std::vector<std::string> RowsBeginning(const std::string& prefix) const;
  // Test packets the bridge put on the bus after discovery.
  std::vector<kxdev::Bytes> TestPackets() const;

  std::shared_ptr<kxdev::PeripheralFirmware> device;
};

}  // namespace kxtest
