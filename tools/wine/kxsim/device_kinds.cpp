#include "tools/wine/kxsim/device_kinds.h"

#include <cstdio>

#include "devices/desk/boot_program.h"
#include "devices/desk/desk_firmware.h"
#include "devices/desk/vinculum_service.h"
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

// The desk's Vinculum takes the update by cable (answering at once in the
// quick kind); its flash goes to "vinculum.flash" when an update has ended.
void AddVinculum(kxdev::DeskFirmware& desk, bool real_timing) {
  auto vinculum = kxdev::AddVinculumService(
      desk, real_timing ? kxdev::VinculumTiming() : kxdev::InstantVinculumTiming());
  vinculum->SetFinishedHook([](const std::vector<uint8_t>& flash) {
    if (FILE* f = std::fopen("vinculum.flash", "wb")) {
      std::fwrite(flash.data(), 1, flash.size(), f);
      std::fclose(f);
    }
  });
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
    AddVinculum(*desk, kind == "desk");
    return desk;
  }
  if (kind == "boot" || kind == "boot-quick") {
    auto boot = std::make_shared<kxdev::BootProgram>(
        std::make_shared<kxdev::FlashMemory>(), kxdev::BootConfig(),
        kind == "boot" ? kxdev::BootTiming() : kxdev::QuickBootTiming());
    boot->SetFinishedHook(SaveFlash("boot.flash"));
    return boot;
  }
  return nullptr;
}

const char* DeviceKinds() {
  return "echo (answers every write with the same bytes), ack (returns 80 00 00 80 80, then "
         "answers 80 7F 00 01 with 80 7F 04 FD), desk and desk-quick (the desk's application "
         "firmware, real or short timing; its flash to desk.flash after an update, its "
         "Vinculum's to vinculum.flash after a Vinculum update by cable), boot and "
         "boot-quick (the processor's boot program; its flash to boot.flash)";
}
