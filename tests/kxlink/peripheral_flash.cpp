// peripheral_flash <remote|receiver> <app|boot> <file>: runs Update Remote or
// Update Receiver of the host build against a quick desk with that
// peripheral on its bus (running its firmware, or in boot mode), every prompt
// answered with ENTER, and writes the peripheral's flash afterwards into the
// file. The check under Wine compares the flash that the real program leaves
// in kxsim's peripheral with it.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "devices/desk/desk_firmware.h"
#include "devices/kxbus/bus_boot_program.h"
#include "devices/kxbus/kx_bus.h"
#include "devices/kxbus/peripheral_firmware.h"
#include "platform/pc.h"
#include "platform/usb_control.h"
#include "tests/support/program.h"
#include "tools/operator/screen.h"

int main(int argc, char** argv) {
  const std::string which = argc == 4 ? argv[1] : "";
  const std::string mode = argc == 4 ? argv[2] : "";
  if ((which != "remote" && which != "receiver") || (mode != "app" && mode != "boot")) {
    std::fprintf(stderr, "usage: peripheral_flash <remote|receiver> <app|boot> <file>\n");
    return 2;
  }
  kxp::Pc pc;
  auto desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(),
                                                    kxdev::QuickDeskTiming());
  auto bus = std::make_shared<kxdev::KxBus>();
  auto flash = std::make_shared<kxdev::FlashMemory>(kxdev::kPeripheralFlashSize);
  std::shared_ptr<kxdev::BusBootProgram> boot;
  std::shared_ptr<kxdev::PeripheralFirmware> running;
  if (mode == "boot") {
    boot = std::make_shared<kxdev::BusBootProgram>(flash, kxdev::PeripheralBootConfig(),
                                                   kxdev::QuickPeripheralBootTiming());
    bus->Attach(boot);
  } else {
    kxdev::PeripheralIdentity identity;
    identity.address = which == "remote" ? 3 : 5;
    identity.type = which == "remote" ? kxdev::kRemoteType : kxdev::kReceiverType;
    running = std::make_shared<kxdev::PeripheralFirmware>(identity, flash,
                                                          kxdev::QuickPeripheralTiming());
    bus->Attach(running);
  }
  kxdev::AddKxLinkBridge(*desk, bus);
  kxp::AttachUsbDevice(kxp::UsbAttachment(), desk);
  kxtest::StartProgram(pc, "");
  pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; });
  pc.PickMenu(which == "remote" ? 105 : 106);
  auto finished = [&] { return boot ? boot->Finished() : running->Finished(); };
  // ENTER at every prompt until the peripheral has confirmed the end.
  for (int turn = 0; turn < 20 && !finished(); ++turn) {
    if (!pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kKeys || finished(); })) break;
    if (!finished()) pc.PressKey(VK_RETURN);
  }
  if (!finished()) {
    std::fprintf(stderr, "peripheral_flash: the peripheral was not updated\n");
    pc.Stop();
    return 1;
  }
  const std::vector<uint8_t> contents = flash->Contents();
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(contents.data()),
            static_cast<std::streamsize>(contents.size()));
  const bool written = static_cast<bool>(out);
  pc.Stop();
  return written ? 0 : 1;
}
