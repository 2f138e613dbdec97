#include "demo_desk.h"

#include <memory>

#include "devices/desk/boot_program.h"
#include "devices/desk/desk_firmware.h"
#include "devices/kxbus/bus_boot_program.h"
#include "devices/kxbus/kx_bus.h"
#include "devices/kxbus/peripheral_firmware.h"
#include "platform/usb_control.h"

namespace {

// A peripheral on the demo bus at its address, with times short enough to
// watch an update in real time.
void AttachPeripheral(kxdev::KxBus& bus, DemoPeripheral how, uint8_t address, uint8_t type) {
  auto flash = std::make_shared<kxdev::FlashMemory>(kxdev::kPeripheralFlashSize);
  if (how == DemoPeripheral::kBootMode) {
    kxdev::BootTiming timing = kxdev::PeripheralBootTiming();
    timing.erase = 400'000;
    bus.Attach(
        std::make_shared<kxdev::BusBootProgram>(flash, kxdev::PeripheralBootConfig(), timing));
    return;
  }
  if (how == DemoPeripheral::kNone) return;
  kxdev::PeripheralIdentity identity;
  identity.address = address;
  identity.type = type;
  kxdev::PeripheralTiming timing;
  timing.erase_block = 30'000;
  auto peripheral = std::make_shared<kxdev::PeripheralFirmware>(identity, flash, timing);
  // Mute: stops answering after the first rows of an update.
  if (how == DemoPeripheral::kMute)
    peripheral->AddPlan(kxdev::Plan{20, kxdev::Fault::kSilent, 0, {}});
  bus.Attach(peripheral);
}

}  // namespace

bool ParseDemoPeripheral(const std::string& text, DemoPeripheral* peripheral) {
  if (text == "app")
    *peripheral = DemoPeripheral::kApplication;
  else if (text == "boot")
    *peripheral = DemoPeripheral::kBootMode;
  else if (text == "none")
    *peripheral = DemoPeripheral::kNone;
  else if (text == "mute")
    *peripheral = DemoPeripheral::kMute;
  else
    return false;
  return true;
}

// The desk that the demo PC sees: running its firmware (found as
// 0x1D2B/0x0003), with its BOOT jumper set (only the processor's boot
// device, 0x045B/0x0025), or switched off. Its times are short enough to
// watch the whole update in real time. A running desk has a Remote (bus
// address 3) and a Receiver (address 5) on its KX-LINK port.
void AttachDemoDesk(kxp::Pc&, DemoDesk desk, const DemoBus& peripherals) {
  auto flash = std::make_shared<kxdev::FlashMemory>();
  kxp::UsbAttachment attachment;
  if (desk == DemoDesk::kApplication) {
    attachment.vendor = 0x1D2B;
    attachment.product = 0x0003;
    auto firmware = std::make_shared<kxdev::DeskFirmware>(flash, kxdev::QuickDeskTiming());
    auto bus = std::make_shared<kxdev::KxBus>();
    AttachPeripheral(*bus, peripherals.remote, 3, kxdev::kRemoteType);
    AttachPeripheral(*bus, peripherals.receiver, 5, kxdev::kReceiverType);
    kxdev::AddKxLinkBridge(*firmware, bus);
    kxp::AttachUsbDevice(attachment, firmware);
  } else if (desk == DemoDesk::kBootMode) {
    attachment.vendor = 0x045B;
    attachment.product = 0x0025;
    kxp::AttachUsbDevice(attachment, std::make_shared<kxdev::BootProgram>(
                                         flash, kxdev::BootConfig(), kxdev::QuickBootTiming()));
  }
}
