#include "demo_desk.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/desk/boot_program.h"
#include "devices/desk/desk_firmware.h"
#include "devices/desk/mac_service.h"
#include "mac/mac_address.h"
#include "devices/kxbus/bus_boot_program.h"
#include "devices/kxbus/kx_bus.h"
#include "devices/kxbus/peripheral_firmware.h"
#include "devices/kxbus/vexpod.h"
#include "platform/usb_control.h"
#include "tools/demo/demo_prompts.h"
#include "tools/demo/demo_vinculum.h"

namespace {

// A peripheral's cable to the bus at the bench: connected, it hears the bus
// (and so answers on it); disconnected, it hears nothing.
class BenchCable : public kxdev::BusPeripheral {
 public:
  explicit BenchCable(std::shared_ptr<kxdev::BusPeripheral> peripheral)
      : peripheral_(std::move(peripheral)) {}
  void Hear(uint8_t byte, uint32_t bit_rate, uint64_t end, kxdev::KxBus& bus) override {
    if (connected_) peripheral_->Hear(byte, bit_rate, end, bus);
  }
  void Connect(bool connected) { connected_ = connected; }

 private:
  std::shared_ptr<kxdev::BusPeripheral> peripheral_;
  std::atomic<bool> connected_{true};
};

// The cables of one desk's bus; null where the option leaves the place empty.
struct Bench {
  std::shared_ptr<BenchCable> remote, receiver, vexpod_running, vexpod_boot;
};

std::mutex g_benches_mutex;
std::vector<Bench> g_benches;
BenchCall g_bench_call = BenchCall::kNone;

void Connect(const std::shared_ptr<BenchCable>& cable, bool connected) {
  if (cable) cable->Connect(connected);
}

// What the operator does with the Remote while a live test runs, over and
// over: presses and releases of a few keys, one every 0.6 s, while the
// Receiver's level wanders. Flawed: every other event comes with a bad
// checksum, for another address, with K = 0xFF or another sub-command, and a
// level with a bad checksum; those show nothing.
kxdev::TestScript DemoKeys(bool flawed) {
  constexpr uint64_t kStep = 600'000;
  const uint16_t codes[] = {1, 133, 255, 260, 0, 175, 400};
  kxdev::TestScript script;
  uint64_t at = 500'000;
  int n = 0;
  for (uint16_t code : codes) {
    for (bool press : {true, false}) {
      kxdev::ScriptedKey key = press ? kxdev::KeyPress(at, code) : kxdev::KeyRelease(at, code);
      if (flawed && n % 2 == 1) {
        switch (n / 2 % 4) {
          case 0:
            key.flaw = kxdev::KeyFlaw::kBadChecksum;
            break;
          case 1:
            key.flaw = kxdev::KeyFlaw::kOtherAddress;
            break;
          case 2:
            key.k = 0xFF;
            break;
          default:
            key.flaw = kxdev::KeyFlaw::kOtherSubCommand;
        }
      }
      script.keys.push_back(key);
      at += kStep;
      ++n;
    }
  }
  const uint8_t levels[] = {0x3C, 0x52, 0x9A, 0xC4, 0x87, 0x61};
  for (size_t i = 0; i < sizeof levels; ++i)
    script.levels.push_back({i * 1'400'000, levels[i], flawed && i == 3});
  script.repeat = at + kStep;
  return script;
}

// A peripheral on the demo bus at its address, with times short enough to
// watch an update in real time.
std::shared_ptr<BenchCable> AttachPeripheral(kxdev::KxBus& bus, DemoPeripheral how, uint8_t address,
                                             uint8_t type) {
  auto flash = std::make_shared<kxdev::FlashMemory>(kxdev::kPeripheralFlashSize);
  if (how == DemoPeripheral::kBootMode) {
    kxdev::BootTiming timing = kxdev::PeripheralBootTiming();
    timing.erase = 400'000;
    auto cable = std::make_shared<BenchCable>(
        std::make_shared<kxdev::BusBootProgram>(flash, kxdev::PeripheralBootConfig(), timing));
    bus.Attach(cable);
    return cable;
  }
  if (how == DemoPeripheral::kNone) return nullptr;
  kxdev::PeripheralIdentity identity;
  identity.address = address;
  identity.type = type;
  kxdev::PeripheralTiming timing;
  timing.erase_block = 30'000;
  auto peripheral = std::make_shared<kxdev::PeripheralFirmware>(identity, flash, timing);
  peripheral->SetTestScript(DemoKeys(how == DemoPeripheral::kFlawed));
  // Mute: stops answering after the first rows of an update.
  if (how == DemoPeripheral::kMute)
    peripheral->AddPlan(kxdev::Plan{20, kxdev::Fault::kSilent, 0, {}});
  auto cable = std::make_shared<BenchCable>(peripheral);
  bus.Attach(cable);
  return cable;
}

// The Vexpod at bus address 7. Running, its SMPTE time counts seconds, its
// time mode and EXT flags change every few seconds: one status line a
// second in Test Vexpod.
std::shared_ptr<BenchCable> AttachVexpod(kxdev::KxBus& bus, DemoVexpod how) {
  if (how == DemoVexpod::kNone) return nullptr;
  kxdev::PeripheralIdentity identity;
  identity.address = 7;
  identity.type = kxdev::kVexpodType;
  kxdev::VexpodTiming timing;
  timing.erase = 300'000;
  auto vexpod = std::make_shared<kxdev::Vexpod>(
      how == DemoVexpod::kApplication ? kxdev::VexpodStart::kFirmware
                                      : kxdev::VexpodStart::kBootMode,
      identity, std::make_shared<kxdev::FlashMemory>(kxdev::kVexpodFlashSize), timing);
  vexpod->SetStatusSource([](uint64_t now, int) {
    const uint32_t seconds = static_cast<uint32_t>(now / 1'000'000);
    const uint8_t mode = seconds / 8 % 3 == 2 ? 0 : static_cast<uint8_t>(seconds / 8 % 3 + 1);
    return std::vector<kxdev::VexpodStatus>{
        {static_cast<uint8_t>(seconds / 3600 % 24), static_cast<uint8_t>(seconds / 60 % 60),
         static_cast<uint8_t>(seconds % 60), 0, mode, static_cast<uint8_t>(seconds / 5 % 8), 0x12,
         0x03, 0x40, 0x01}};
  });
  using kxdev::VexpodFault;
  using kxdev::VexpodMisbehaviour;
  using kxdev::VexpodStep;
  if (how == DemoVexpod::kBadEcho)
    vexpod->AddFault(VexpodFault{VexpodStep::kRecordEcho, 499, VexpodMisbehaviour::kWrongByte});
  if (how == DemoVexpod::kSilent)
    vexpod->AddFault(VexpodFault{VexpodStep::kSync, -1, VexpodMisbehaviour::kSilent});
  if (how == DemoVexpod::kNoAck)
    vexpod->AddFault(VexpodFault{VexpodStep::kRow, 9, VexpodMisbehaviour::kSilent});
  auto cable = std::make_shared<BenchCable>(vexpod);
  bus.Attach(cable);
  return cable;
}

}  // namespace

void FollowBenchPrompt(const std::string& text) {
  const BenchCall call = ReadBenchCall(text);
  std::lock_guard<std::mutex> lock(g_benches_mutex);
  if (call == BenchCall::kNone || call == g_bench_call) return;
  g_bench_call = call;
  for (const Bench& bench : g_benches) {
    const bool same = bench.vexpod_running == bench.vexpod_boot;
    switch (call) {
      case BenchCall::kRemote:
      case BenchCall::kReceiver:
        Connect(bench.remote, call == BenchCall::kRemote);
        Connect(bench.receiver, call == BenchCall::kReceiver);
        Connect(bench.vexpod_boot, false);
        Connect(bench.vexpod_running, false);
        break;
      case BenchCall::kVexpodRunning:
        Connect(bench.remote, false);
        Connect(bench.receiver, false);
        if (!same) Connect(bench.vexpod_boot, false);
        Connect(bench.vexpod_running, true);
        break;
      case BenchCall::kVexpodBootMode:
        // Only the Vexpod is moved: it hears 9600 bit/s alone, so the others
        // may stay.
        if (!same) Connect(bench.vexpod_running, false);
        Connect(bench.vexpod_boot, true);
        break;
      case BenchCall::kNone:
        break;
    }
  }
}

bool ParseDemoVexpod(const std::string& text, DemoVexpod* vexpod) {
  const std::pair<const char*, DemoVexpod> names[] = {
      {"boot", DemoVexpod::kBootMode}, {"app", DemoVexpod::kApplication},
      {"none", DemoVexpod::kNone},     {"badecho", DemoVexpod::kBadEcho},
      {"silent", DemoVexpod::kSilent}, {"noack", DemoVexpod::kNoAck}};
  for (const auto& [name, value] : names) {
    if (text != name) continue;
    *vexpod = value;
    return true;
  }
  return false;
}

bool ParseDemoPeripheral(const std::string& text, DemoPeripheral* peripheral) {
  if (text == "app")
    *peripheral = DemoPeripheral::kApplication;
  else if (text == "boot")
    *peripheral = DemoPeripheral::kBootMode;
  else if (text == "none")
    *peripheral = DemoPeripheral::kNone;
  else if (text == "mute")
    *peripheral = DemoPeripheral::kMute;
  else if (text == "flawed")
    *peripheral = DemoPeripheral::kFlawed;
  else
    return false;
  return true;
}

bool KnownMacFault(const std::string& fault) {
  for (const char* known : {"", "ignore", "late", "badsum", "silent", "unsaved", "busy"})
    if (fault == known) return true;
  return false;
}

// The desk that the demo PC sees: running its firmware (found as
// 0x1D2B/0x0003), with its BOOT jumper set (only the processor's boot
// device, 0x045B/0x0025), or switched off. Its times are short enough to
// watch the whole update in real time. A running desk has a Remote (bus
// address 3), a Receiver (address 5) and a Vexpod on its KX-LINK port, and reports the
// MAC address 00-1F-19-00-12-34 until it is given another.
void AttachDemoDesk(kxp::Pc& pc, DemoDesk desk, const DemoBus& peripherals,
                    const std::string& mac_fault, const std::string& instance,
                    bool held_by_another_program) {
  auto flash = std::make_shared<kxdev::FlashMemory>();
  kxp::UsbAttachment attachment;
  attachment.instance = instance;
  attachment.held_by_another_program = held_by_another_program;
  if (desk == DemoDesk::kApplication || desk == DemoDesk::kStalls) {
    attachment.vendor = 0x1D2B;
    attachment.product = 0x0003;
    auto firmware = std::make_shared<kxdev::DeskFirmware>(flash, kxdev::QuickDeskTiming());
    auto bus = std::make_shared<kxdev::KxBus>();
    Bench bench;
    bench.remote = AttachPeripheral(*bus, peripherals.remote, 3, kxdev::kRemoteType);
    bench.receiver = AttachPeripheral(*bus, peripherals.receiver, 5, kxdev::kReceiverType);
    if (peripherals.vexpod_chosen) {
      bench.vexpod_boot = AttachVexpod(*bus, peripherals.vexpod);
      bench.vexpod_running = bench.vexpod_boot;
    } else {
      // The Vexpod in boot mode, as the desk starts; the running one waits
      // off the bus until its prompt.
      bench.vexpod_boot = AttachVexpod(*bus, DemoVexpod::kBootMode);
      bench.vexpod_running = AttachVexpod(*bus, DemoVexpod::kApplication);
      bench.vexpod_running->Connect(false);
    }
    {
      std::lock_guard<std::mutex> lock(g_benches_mutex);
      g_benches.push_back(bench);
    }
    kxdev::AddKxLinkBridge(*firmware, bus);
    kxdev::MacPlan plan;
    plan.ignore_set = mac_fault == "ignore";
    if (mac_fault == "late") plan.report_delay = 150'000;
    plan.bad_checksum = mac_fault == "badsum";
    plan.silent = mac_fault == "silent";
    kxdev::MacService::AddTo(*firmware, {0x00, 0x1F, 0x19, 0x00, 0x12, 0x34}, plan);
    if (mac_fault == "unsaved") {
      // Neither kx.ini, nor the per-machine folder, nor the ledger: the
      // address cannot be noted anywhere, so it is not sent.
      pc.Fail({"WritePrivateProfileStringA", "kx.ini", 0, -1, ERROR_ACCESS_DENIED});
      pc.Fail({"SHGetFolderPathA", "", 0, -1, ERROR_ACCESS_DENIED});
    }
    if (mac_fault == "busy") {
      // Another program on the PC has Set MAC Address open: it holds the
      // name for the demo's whole run.
      static HANDLE other = CreateMutexA(NULL, FALSE, kMacServiceMutex);
      (void)other;
    }
    AddDemoVinculum(*firmware);
    if (desk == DemoDesk::kStalls) firmware->StallWrite(40, UINT64_MAX);
    kxp::AttachUsbDevice(attachment, firmware);
  } else if (desk == DemoDesk::kBootMode) {
    attachment.vendor = 0x045B;
    attachment.product = 0x0025;
    kxp::AttachUsbDevice(attachment, std::make_shared<kxdev::BootProgram>(
                                         flash, kxdev::BootConfig(), kxdev::QuickBootTiming()));
  }
}
