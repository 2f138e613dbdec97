// Update Vexpod and Test Vexpod driven through the scripted operator: the
// KX-LINK fixture with a simulated Vexpod on the desk's bus.
#pragma once

#include <memory>
#include <vector>

#include "devices/kxbus/vexpod.h"
#include "payloads/payloads.h"
#include "tests/kxlink/kxlink_fixture.h"

namespace kxtest {

constexpr int kUpdateVexpod = 109;
constexpr int kTestVexpod = 110;

inline std::vector<uint8_t> VexpodBootRecord() {
  return std::vector<uint8_t>(kVexpodBoot, kVexpodBoot + kVexpodBootSize);
}

inline std::vector<uint8_t> VexpodImage() {
  return std::vector<uint8_t>(kVexpodImage, kVexpodImage + kVexpodImageSize);
}

// An old firmware in the Vexpod's flash: no byte 0xFF, so that a flash that
// was not erased shows.
inline std::vector<uint8_t> OldVexpodFirmware() {
  std::vector<uint8_t> old(kxdev::kVexpodFlashSize);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(0x21 + i * 7 % 200);
  return old;
}

class VexpodFixture : public KxLinkTest {
 protected:
  // Starts the program in service mode and picks the command; the operator
  // answers its first prompt with ENTER.
  void PickServiceCommand(int command) {
    StartProgram("ST");
    ASSERT_TRUE(pc.PickMenu(command));
    ASSERT_TRUE(pc.RunUntil([&] {
      return Showed("Push [ENTER] on PC-Keyboard to continue") &&
             pc.NowWaiting() == kxp::Waiting::kKeys;
    }));
    ASSERT_TRUE(pc.PressKey(VK_RETURN));
  }
  std::shared_ptr<kxdev::Vexpod> AddVexpod(kxdev::VexpodStart start, uint8_t address = 7,
                                           kxdev::VexpodTiming timing = kxdev::VexpodTiming()) {
    kxdev::PeripheralIdentity identity;
    identity.address = address;
    identity.type = kxdev::kVexpodType;
    auto vexpod = std::make_shared<kxdev::Vexpod>(
        start, identity, std::make_shared<kxdev::FlashMemory>(kxdev::kVexpodFlashSize), timing);
    vexpod->Flash()->Load(OldVexpodFirmware());
    bus->Attach(vexpod);
    return vexpod;
  }
};

}  // namespace kxtest
