#include "tools/wine/kxsim/device_kinds.h"

#include <cstdio>

#include "devices/desk/boot_program.h"
#include "devices/desk/desk_firmware.h"
#include "devices/kxbus/bus_boot_program.h"
#include "devices/kxbus/kx_bus.h"
#include "devices/kxbus/peripheral_firmware.h"
#include "devices/scripted_peer.h"

namespace {

// The link check's peer: returns the escaped frame 80 00 00 80 as it came,
// then answers the console update's begin frame with the console
// acknowledgement. The desk's firmware serves the real updates.
std::shared_ptr<kxdev::Device> AckPeer() {
  auto peer = std::make_shared<kxdev::ScriptedPeer>();
  const kxdev::Bytes escaped = {0x80, 0x00, 0x00, 0x80, 0x80};
  peer->AddStep({escaped, escaped, 500});
  peer->AddStep({{0x80, 0x7F, 0x00, 0x01}, {0x80, 0x7F, 0x04, 0xFD}, 500});
  return peer;
}

// The desk's flash, written to "<file>" in the working directory each time
// an update has been confirmed to its end.
std::function<void(const kxdev::FlashMemory&)> SaveFlash(const std::string& file) {
  return [file](const kxdev::FlashMemory& flash) {
    const std::vector<uint8_t> bytes = flash.Contents();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  };
}

}  // namespace

std::shared_ptr<kxdev::Device> MakeDevice(const std::string& kind) {
  if (kind == "echo") return std::make_shared<kxdev::EchoPeer>();
  if (kind == "ack") return AckPeer();
  // The desk's kinds save their flash when an update has ended.
  if (kind == "desk" || kind == "desk-quick") {
    auto desk = std::make_shared<kxdev::DeskFirmware>(
        std::make_shared<kxdev::FlashMemory>(),
        kind == "desk" ? kxdev::DeskTiming() : kxdev::QuickDeskTiming());
    desk->SetFinishedHook(SaveFlash("desk.flash"));
    return desk;
  }
  if (kind == "boot" || kind == "boot-quick") {
    auto boot = std::make_shared<kxdev::BootProgram>(
        std::make_shared<kxdev::FlashMemory>(), kxdev::BootConfig(),
        kind == "boot" ? kxdev::BootTiming() : kxdev::QuickBootTiming());
    boot->SetFinishedHook(SaveFlash("boot.flash"));
    return boot;
  }
  // A quick desk with one peripheral on its KX-LINK bus: "kxlink-remote",
  // "kxlink-receiver" (running their firmware, at bus addresses 3 and 5) or
  // "kxlink-remote-boot", "kxlink-receiver-boot" (in boot mode). The
  // peripheral's flash goes to peripheral.flash after an update.
  if (kind.rfind("kxlink-", 0) == 0) {
    const bool boot = kind.size() > 5 && kind.compare(kind.size() - 5, 5, "-boot") == 0;
    const std::string name = kind.substr(7, kind.size() - 7 - (boot ? 5 : 0));
    if (name != "remote" && name != "receiver") return nullptr;
    auto desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(),
                                                      kxdev::QuickDeskTiming());
    auto bus = std::make_shared<kxdev::KxBus>();
    auto flash = std::make_shared<kxdev::FlashMemory>(kxdev::kPeripheralFlashSize);
    if (boot) {
      auto program = std::make_shared<kxdev::BusBootProgram>(flash, kxdev::PeripheralBootConfig(),
                                                             kxdev::QuickPeripheralBootTiming());
      program->SetFinishedHook(SaveFlash("peripheral.flash"));
      bus->Attach(program);
    } else {
      kxdev::PeripheralIdentity identity;
      identity.address = name == "remote" ? 3 : 5;
      identity.type = name == "remote" ? kxdev::kRemoteType : kxdev::kReceiverType;
      auto peripheral = std::make_shared<kxdev::PeripheralFirmware>(identity, flash,
                                                                    kxdev::QuickPeripheralTiming());
      peripheral->SetFinishedHook(SaveFlash("peripheral.flash"));
      bus->Attach(peripheral);
    }
    kxdev::AddKxLinkBridge(*desk, bus);
    return desk;
  }
  return nullptr;
}

const char* DeviceKinds() {
  return "echo (answers every write with the same bytes), ack (returns 80 00 00 80 80, then "
         "answers 80 7F 00 01 with 80 7F 04 FD), desk and desk-quick (the desk's application "
         "firmware, real or short timing; its flash to desk.flash after an update), boot and "
         "boot-quick (the processor's boot program; its flash to boot.flash), kxlink-remote, "
         "kxlink-receiver, kxlink-remote-boot, kxlink-receiver-boot (a quick desk with that "
         "peripheral on its KX-LINK bus, running or in boot mode; its flash to peripheral.flash)";
}
