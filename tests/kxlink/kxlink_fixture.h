// Update Remote and Update Receiver driven through the scripted operator: a
// stand-in PC with the simulated desk, its KX-LINK bridge and bus, the
// peripherals on the bus, and what the operator saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/desk/desk_firmware.h"
#include "devices/kxbus/bus_boot_program.h"
#include "devices/kxbus/kx_bus.h"
#include "devices/kxbus/peripheral_firmware.h"
#include "tests/console_update/update_fixture.h"

namespace kxtest {

constexpr int kUpdateRemote = 105;
constexpr int kUpdateReceiver = 106;

// The embedded image of a command, as bytes.
std::vector<uint8_t> ImageOf(int command);
// What a peripheral's flash holds after an application-mode update from
// `old`: blocks 0 and 2 to 15 erased, the image's rows outside block 1
// programmed (the last, partial row completed with 0xFF), block 1 untouched.
std::vector<uint8_t> AppModeFlash(const std::vector<uint8_t>& image,
                                  const std::vector<uint8_t>& old);
// After a boot-mode update: the whole flash erased, then every row.
std::vector<uint8_t> BootModeFlash(const std::vector<uint8_t>& image);
// Addresses of the image's non-blank 128-byte rows (the last completed
// with 0xFF), with or without those of block 1.
std::vector<uint32_t> ImageRows(const std::vector<uint8_t>& image, bool with_block_1);
// An old firmware of the peripheral's 64 KiB: no byte 0xFF.
std::vector<uint8_t> OldPeripheralFirmware();
kxdev::PeripheralTiming FastPeripheral();
kxdev::BootTiming FastPeripheralBoot();

// One 0x06 frame of the bridge: the most bytes wanted and the listening
// window in microseconds.
struct Listen {
  uint8_t count;
  uint32_t window;
  bool operator==(const Listen& o) const { return count == o.count && window == o.window; }
};
inline void PrintTo(const Listen& l, std::ostream* os) {
  *os << "listen " << int{l.count} << "/" << l.window;
}

class KxLinkTest : public UpdateConsoleTest {
 protected:
  void SetUp() override;

  std::shared_ptr<kxdev::PeripheralFirmware> AddPeripheral(uint8_t address, uint8_t type);
  std::shared_ptr<kxdev::BusBootProgram> AddBootPeripheral(
      kxdev::BootConfig config = kxdev::PeripheralBootConfig());
  // Starts the program and picks the command; the operator answers the
  // connect prompt with ENTER.
  void PickCommand(int command);
  // Waits for the question and answers it with ENTER or the right arrow.
  void Answer(const std::string& question, int key);
  // Presses ENTER at every key wait until the command has ended
  // ("Disconnecting..." and the common ending's wait).
  void RunToEnd();
  // Bytes the bridge put on the bus, one entry per 0x05 frame, from the
  // first at `bit_rate` on when given.
  std::vector<kxdev::Bytes> BusTransmissions(uint32_t bit_rate = 0) const;
  // The bridge's listens as the desk took them, in order.
  std::vector<Listen> Listens() const;

  std::shared_ptr<kxdev::DeskFirmware> desk;
  std::shared_ptr<kxdev::KxBus> bus;
  std::shared_ptr<kxdev::BridgeService> bridge;
  bool attach_desk_ = true;  // set before SetUp
};

}  // namespace kxtest
