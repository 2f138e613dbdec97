#include "tools/wine/kxsim/device_kinds.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "devices/desk/boot_program.h"
#include "devices/desk/desk_firmware.h"
#include "devices/desk/mac_service.h"
#include "devices/desk/vinculum_service.h"
#include "devices/kxbus/bus_boot_program.h"
#include "devices/kxbus/kx_bus.h"
#include "devices/kxbus/peripheral_firmware.h"
#include "devices/kxbus/vexpod.h"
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

// Answers every whole kilobyte frame (1032 bytes, however the writes cut
// them) with the console acknowledgement at once: the round trip of a
// frame and its answer that the protocol itself costs.
class FrameAckPeer : public kxdev::Device {
 protected:
  void OnBytes(const uint8_t*, size_t count, uint64_t now) override {
    pending_ += count;
    for (; pending_ >= kFrameBytes; pending_ -= kFrameBytes)
      Answer(now, 0, {0x80, 0x7F, 0x04, 0xFD});
  }
  void OnConnected(uint64_t) override { pending_ = 0; }

 private:
  static constexpr size_t kFrameBytes = 1032;
  size_t pending_ = 0;
};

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

// The program's own cost per kilobyte frame: from the first program frame's
// arrival to the end frame's, over the number of program frames, printed
// when an update has ended ("frames <n> <microseconds>").
void PrintFrameCost(const kxdev::DeskFirmware& desk) {
  uint64_t first = 0, end = 0;
  size_t frames = 0;
  for (const kxdev::DeskRequest& r : desk.Requests()) {
    if (r.kind == kxdev::DeskRequest::kProgram && frames++ == 0) first = r.time;
    if (r.kind == kxdev::DeskRequest::kEnd) end = r.time;
  }
  std::printf("frames %u %llu\n", static_cast<unsigned>(frames),
              static_cast<unsigned long long>(end - first));
  std::fflush(stdout);
}

// The desk's Vinculum takes the update by cable (answering at once in the
// quick kind); its flash goes to "vinculum.flash" when an update has ended.
std::shared_ptr<kxdev::VinculumService> AddVinculum(kxdev::DeskFirmware& desk, bool real_timing) {
  auto vinculum = kxdev::AddVinculumService(
      desk, real_timing ? kxdev::VinculumTiming() : kxdev::InstantVinculumTiming());
  vinculum->SetFinishedHook([](const std::vector<uint8_t>& flash) {
    if (FILE* f = std::fopen("vinculum.flash", "wb")) {
      std::fwrite(flash.data(), 1, flash.size(), f);
      std::fclose(f);
    }
  });
  return vinculum;
}

// The key events of the Remote and the Receiver in the live tests, from the
// first poll on: five good ones and one with a bad checksum, which shows
// nothing; the Receiver's level changes between the third and the fourth.
kxdev::TestScript LiveTestScript() {
  kxdev::TestScript script;
  script.keys = {kxdev::KeyPress(300'000, 1),   kxdev::KeyRelease(450'000, 1),
                 kxdev::KeyPress(600'000, 133), kxdev::KeyPress(750'000, 7),
                 kxdev::KeyPress(900'000, 255), kxdev::KeyRelease(1'050'000, 400)};
  script.keys[3].flaw = kxdev::KeyFlaw::kBadChecksum;
  script.levels = {{0, 0x42, false}, {700'000, 0x9A, false}};
  return script;
}

// Each text packet's text, from column 42 up to its NUL, as one line of
// "peripheral.texts".
void AppendText(const kxdev::Bytes& text) {
  if (FILE* f = std::fopen("peripheral.texts", "ab")) {
    for (size_t i = 42; i < text.size() && text[i] != 0; ++i) std::fputc(text[i], f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

}  // namespace

std::shared_ptr<kxdev::Device> MakeDevice(const std::string& kind, const std::string& instance) {
  if (kind == "echo") return std::make_shared<kxdev::EchoPeer>();
  if (kind == "ack") return AckPeer();
  if (kind == "frame-ack") return std::make_shared<FrameAckPeer>();
  // The desk's kinds save their flash when an update has ended, to
  // "desk.flash" and to "desk-<instance>.flash": with two desks served at
  // once, the second file tells which of them was written.
  if (kind == "desk" || kind == "desk-quick") {
    auto desk = std::make_shared<kxdev::DeskFirmware>(
        std::make_shared<kxdev::FlashMemory>(),
        kind == "desk" ? kxdev::DeskTiming() : kxdev::QuickDeskTiming());
    auto save = SaveFlash("desk.flash");
    auto save_own = SaveFlash("desk-" + instance + ".flash");
    desk->SetFinishedHook([save, save_own](const kxdev::FlashMemory& flash) {
      save(flash);
      save_own(flash);
    });
    AddVinculum(*desk, kind == "desk");
    return desk;
  }
  // desk-vinculum-late: the quick desk whose Vinculum acknowledges program
  // kilobyte 4 (0x1000) only 2.3 s after its request, past the PC's 2 s
  // wait, and never acknowledges the verification of kilobyte 0x5000.
  if (kind == "desk-vinculum-late") {
    auto desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(),
                                                      kxdev::QuickDeskTiming());
    auto vinculum = AddVinculum(*desk, false);
    vinculum->AddPlan(
        {kxdev::VinculumStage::kProgram, 0x1000, kxdev::VinculumFault::kLate, 1, 2'300'000});
    vinculum->AddPlan({kxdev::VinculumStage::kVerify, 0x5000, kxdev::VinculumFault::kDrop, 5, 0});
    return desk;
  }
  // A desk that answers at once, for timing the program's own cost.
  if (kind == "desk-instant") {
    kxdev::DeskTiming instant;
    instant.answer = instant.erase_small_block = instant.erase_large_block = 0;
    instant.program_kilobyte = 0;
    auto desk =
        std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), instant);
    kxdev::DeskFirmware* timed = desk.get();  // the hook lives inside the desk
    auto save = SaveFlash("desk.flash");
    desk->SetFinishedHook([timed, save](const kxdev::FlashMemory& flash) {
      save(flash);
      // The hook runs inside the desk's lock; its requests are read after.
      std::thread([timed] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PrintFrameCost(*timed);
      }).detach();
    });
    return desk;
  }
  // mac-XXXXXX: the desk (quick timing) with the MAC address
  // 00-1F-19-XX-XX-XX; each address it takes goes to desk.mac as twelve
  // upper-case digits.
  if (kind.rfind("mac-", 0) == 0 && kind.size() == 10) {
    kxdev::MacAddress address = {0x00, 0x1F, 0x19};
    for (int i = 0; i < 3; ++i)
      address[3 + i] =
          static_cast<uint8_t>(std::strtoul(kind.substr(4 + 2 * i, 2).c_str(), NULL, 16));
    auto desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(),
                                                      kxdev::QuickDeskTiming());
    auto mac = kxdev::MacService::AddTo(*desk, address);
    mac->SetTakenHook([](const kxdev::MacAddress& taken) {
      if (FILE* f = std::fopen("desk.mac", "w")) {
        for (uint8_t b : taken) std::fprintf(f, "%02X", b);
        std::fprintf(f, "\n");
        std::fclose(f);
      }
    });
    return desk;
  }
  if (kind == "boot" || kind == "boot-quick") {
    auto boot = std::make_shared<kxdev::BootProgram>(
        std::make_shared<kxdev::FlashMemory>(), kxdev::BootConfig(),
        kind == "boot" ? kxdev::BootTiming() : kxdev::QuickBootTiming());
    boot->SetFinishedHook(SaveFlash("boot.flash"));
    return boot;
  }
  // A quick desk with a Vexpod on its KX-LINK bus that answers at once:
  // "kxlink-vexpod-boot" in boot mode (its flash to peripheral.flash once
  // the loader has ended), "kxlink-vexpod" running its firmware at bus
  // address 7, whose status is all zero for the first 5 polls, then
  // changes every 5 polls through three statuses and stays at the last.
  if (kind == "kxlink-vexpod" || kind == "kxlink-vexpod-boot") {
    auto desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(),
                                                      kxdev::QuickDeskTiming());
    auto bus = std::make_shared<kxdev::KxBus>();
    kxdev::PeripheralIdentity identity;
    identity.address = 7;
    identity.type = kxdev::kVexpodType;
    const bool boot = kind == "kxlink-vexpod-boot";
    auto vexpod = std::make_shared<kxdev::Vexpod>(
        boot ? kxdev::VexpodStart::kBootMode : kxdev::VexpodStart::kFirmware, identity,
        std::make_shared<kxdev::FlashMemory>(kxdev::kVexpodFlashSize), kxdev::QuickVexpodTiming());
    vexpod->SetFinishedHook(SaveFlash("peripheral.flash"));
    vexpod->SetStatusSource([](uint64_t, int poll) {
      static const kxdev::VexpodStatus kScript[4] = {
          {},
          {0x01, 0x02, 0x03, 0x04, 0x02, 0x05, 0x10, 0x20, 0x30, 0x40},
          {0x01, 0x02, 0x03, 0x05, 0x01, 0x02, 0x10, 0x20, 0x30, 0x40},
          {123, 7, 0, 9, 0x00, 0x00, 0xFF, 0x80, 0x00, 0x0C}};
      return std::vector<kxdev::VexpodStatus>{kScript[poll / 5 < 3 ? poll / 5 : 3]};
    });
    bus->Attach(vexpod);
    kxdev::AddKxLinkBridge(*desk, bus);
    return desk;
  }
  // A quick desk with one peripheral on its KX-LINK bus: "kxlink-remote",
  // "kxlink-receiver" (running their firmware, at bus addresses 3 and 5) or
  // "kxlink-remote-boot", "kxlink-receiver-boot" (in boot mode). The
  // peripheral's flash goes to peripheral.flash after an update. Running, it
  // gives the live tests a fixed sequence of key events and writes the text
  // of every text packet to peripheral.texts.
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
      peripheral->SetTestScript(LiveTestScript());
      peripheral->SetTextHook(AppendText);
      bus->Attach(peripheral);
    }
    kxdev::AddKxLinkBridge(*desk, bus);
    return desk;
  }
  return nullptr;
}

const char* DeviceKinds() {
  return "echo (answers every write with the same bytes), frame-ack (answers every 1032 "
         "bytes with 80 7F 04 FD at once), ack (returns 80 00 00 80 80, then "
         "answers 80 7F 00 01 with 80 7F 04 FD), desk and desk-quick (the desk's application "
         "firmware, real or short timing; its flash to desk.flash and desk-<instance>.flash "
         "after an update, its "
         "Vinculum's to vinculum.flash after a Vinculum update by cable), desk-vinculum-late "
         "(desk-quick whose Vinculum acknowledges program kilobyte 0x1000 2.3 s late and never "
         "the verification of kilobyte 0x5000), desk-instant "
         "(the desk answering at once; also prints \"frames <n> <us>\" from the first program "
         "frame to the end frame), boot and "
         "boot-quick (the processor's boot program; its flash to boot.flash), kxlink-remote, "
         "kxlink-receiver, kxlink-remote-boot, kxlink-receiver-boot (a quick desk with that "
         "peripheral on its KX-LINK bus, running or in boot mode; its flash to peripheral.flash, "
         "the texts of the live tests to peripheral.texts), "
         "kxlink-vexpod, kxlink-vexpod-boot (a quick desk with a Vexpod answering at once, "
         "running with a scripted status or in boot mode; its flash to peripheral.flash), "
         "mac-XXXXXX (the desk reporting the MAC address 00-1F-19-XX-XX-XX; each address it "
         "takes to desk.mac)";
}
