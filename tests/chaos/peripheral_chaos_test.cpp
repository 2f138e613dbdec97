// Whole menu commands that update a device other than the desk's own flash:
// Update Vinculum by cable, Update Remote and Update Receiver (application
// mode and boot mode) and Update Vexpod, against desks whose answers arrive
// badly (tests/chaos/chaos_function.h), late past the program's waits
// included, that are plugged in late, unplugged or drop the link, in
// simulated time. Whatever happens: the run ends within its bound, nothing
// is programmed over unerased flash, success is reported only when the
// device's flash holds what the update leaves there and the device has
// finished, and success whenever nothing went wrong.
//
// A duplicated answer cannot be told from the real one by any program of
// these protocols (they number nothing): runs in which an answer was
// duplicated are counted, with how many of them ended in a false success,
// and printed, not judged. A seed is replayed alone with
// --gtest_filter='Seeds/<Path>Chaos*/<seed>'.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "devices/desk/desk_firmware.h"
#include "devices/desk/vinculum_service.h"
#include "devices/kxbus/bus_boot_program.h"
#include "devices/kxbus/kx_bus.h"
#include "devices/kxbus/peripheral_firmware.h"
#include "devices/kxbus/vexpod.h"
#include "payloads/payloads.h"
#include "platform/pc.h"
#include "shell/main_clock.h"
#include "shell/window_state.h"
#include "app/command_dispatch.h"
#include "app/program_state.h"
#include "resources/command_ids.h"
#include "shell/terminal.h"
#include "tests/chaos/chaos_function.h"
#include "tests/support/program.h"
#include "usblink/usb_device.h"

namespace {

using kxtest::ChaosFunction;
using kxtest::ChaosRun;
using kxtest::ChaosSettings;
using kxtest::Mangle;

// Late answers reach past the longest wait of the path (`late`), so that
// answers that come after the program has given up on their request are
// part of the mix.
ChaosRun Choose(uint32_t seed, uint32_t salt, uint64_t late) {
  return kxtest::ChooseChaosRun(seed, salt, late, 4'000'000);
}

bool NothingWentWrong(const ChaosRun& run) {
  return run.chaos.chance == 0.0 && run.attachment.plug_at == 0 &&
         run.attachment.unplug_at == UINT64_MAX && run.chaos.drop_link_at == UINT64_MAX;
}

// One path: the device on the desk's USB port, what its flash must hold
// after a successful update, and the line of the program's success.
struct Path {
  std::shared_ptr<kxdev::Device> device;
  std::function<std::vector<uint8_t>()> flash;
  std::function<bool()> unerased_writes;
  std::function<bool()> finished;
  std::vector<uint8_t> expected;
  std::function<void()> command;
  const char* success_line;
};

// Runs, successes, runs with a duplicated answer, false successes among
// them, per path; printed when the suite ends.
struct Tally {
  int runs = 0, successes = 0, duplicated = 0, false_successes = 0;
};
std::map<std::string, Tally>& Tallies() {
  static std::map<std::string, Tally> tallies;
  return tallies;
}

bool ScreenShows(const char* line) {
  for (int r = 0; r < kTermRows; ++r)
    if (kxtest::BufferRow(r).find(line) != std::string::npos) return true;
  return false;
}

// An old firmware without a byte 0xFF, so that flash left unerased shows.
std::vector<uint8_t> OldFirmware(size_t size) {
  std::vector<uint8_t> old(size);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(0x5A ^ (i * 7 % 251));
  return old;
}

// The image at the start of an erased flash of `size` bytes.
std::vector<uint8_t> ImageInErasedFlash(const uint8_t* image, uint32_t image_size, size_t size) {
  std::vector<uint8_t> flash(size, 0xFF);
  std::copy(image, image + image_size, flash.begin());
  return flash;
}

class PeripheralChaosTest : public ::testing::TestWithParam<uint32_t> {
 public:
  static void TearDownTestSuite() {
    for (const auto& [name, t] : Tallies())
      std::printf(
          "chaos %s: %d runs, %d successes, %d with a duplicated answer, %d of them a false "
          "success\n",
          name.c_str(), t.runs, t.successes, t.duplicated, t.false_successes);
    Tallies().clear();
  }

  // Runs the command as the program's main thread, answering every key wait
  // with ENTER, and judges the outcome.
  void RunAndJudge(const std::string& name, const ChaosRun& run, uint32_t seed, const Path& path,
                   uint16_t vendor, uint16_t product) {
    kxp::Pc pc;
    auto chaos = std::make_shared<ChaosFunction>(path.device, seed, run.chaos);
    kxp::UsbAttachment attachment = run.attachment;
    attachment.vendor = vendor;
    attachment.product = product;
    kxp::AttachUsbDevice(attachment, chaos);
    const std::function<void()> command = path.command;
    pc.Start([command] {
      ResetProgramState();
      ResetUsbState();
      g_main_window = nullptr;  // no window: nothing to repaint
      g_message_language = 1;
      ClearScreen();
      CreateDirectoryA("TEMP", NULL);
      Micros();
      command();
      return 0;
    });
    bool ended = false;
    for (int key = 0; key < 12 && !ended; ++key) {
      if (!pc.RunUntil([&] { return pc.Ended() || pc.NowWaiting() == kxp::Waiting::kKeys; }, 3600,
                       120))
        break;
      if (pc.Ended()) {
        ended = true;
      } else {
        pc.PressKey(VK_RETURN);
      }
    }
    const std::string journal = chaos->Journal();
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + run.story + "\n" + journal);
    ASSERT_TRUE(ended);
    const bool success = ScreenShows(path.success_line);
    const bool right = path.flash() == path.expected && path.finished();
    const bool duplicated = journal.find("duplicate") != std::string::npos;
    EXPECT_FALSE(path.unerased_writes());
    if (success && !right && duplicated) {
      // Not told apart by any program of this protocol: counted, not judged.
    } else if (success) {
      EXPECT_TRUE(right);
    }
    if (NothingWentWrong(run)) {
      EXPECT_TRUE(success);
    }
    Tally& t = Tallies()[name];
    ++t.runs;
    t.successes += success;
    t.duplicated += duplicated;
    t.false_successes += success && !right && duplicated;
    // The program's last lines before it disconnected.
    std::vector<std::string> lines;
    for (int r = 0; r < kTermRows; ++r) {
      std::string row = kxtest::BufferRow(r);
      row.erase(row.find_last_not_of(' ') + 1);
      if (!row.empty() && row != "Disconnecting...") lines.push_back(row);
    }
    const std::string last = lines.empty() ? "" : lines.back();
    std::printf(
        "chaos %s seed %u: %s%s (%s) \"%s\"\n", name.c_str(), seed, success ? "success" : "failure",
        duplicated
            ? (success && !right ? ", duplicated answer, FALSE SUCCESS" : ", duplicated answer")
            : "",
        run.story.c_str(), last.c_str());
  }
};

kxdev::DeskTiming QuickDesk() {
  kxdev::DeskTiming timing;
  timing.erase_small_block = 20'000;
  timing.erase_large_block = 50'000;
  timing.program_kilobyte = 1'000;
  return timing;
}

// The desk with its KX-LINK port onto a bus with the peripheral.
std::shared_ptr<kxdev::DeskFirmware> DeskWithBus(std::shared_ptr<kxdev::BusPeripheral> peripheral) {
  auto desk =
      std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), QuickDesk());
  auto bus = std::make_shared<kxdev::KxBus>();
  bus->Attach(std::move(peripheral));
  kxdev::AddKxLinkBridge(*desk, bus);
  return desk;
}

class VinculumChaosTest : public PeripheralChaosTest {};
class RemoteChaosTest : public PeripheralChaosTest {};
class ReceiverChaosTest : public PeripheralChaosTest {};
class RemoteBootChaosTest : public PeripheralChaosTest {};
class ReceiverBootChaosTest : public PeripheralChaosTest {};
class VexpodChaosTest : public PeripheralChaosTest {};

TEST_P(VinculumChaosTest, SuccessOnlyWithTheRightFlash) {
  const uint32_t seed = GetParam();
  auto desk =
      std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), QuickDesk());
  auto vinculum = kxdev::AddVinculumService(*desk, kxdev::QuickVinculumTiming());
  vinculum->LoadFlash(OldFirmware(kxdev::kVinculumFlashSize));
  Path path;
  path.device = desk;
  path.flash = [vinculum] { return vinculum->Flash(); };
  path.unerased_writes = [vinculum] {
    for (const std::string& v : vinculum->Violations())
      if (v.find("unerased") != std::string::npos) return true;
    return false;
  };
  path.finished = [vinculum] { return vinculum->Finished(); };
  path.expected = std::vector<uint8_t>(kVinculumRom, kVinculumRom + kVinculumRomSize);
  path.command = [] { RunCommandSession(IDM_VINCULUM_CABLE); };
  path.success_line = "Vinculum Updated";
  // Answers up to 3.5 s late: past the begin's and the end's 1 s and a
  // kilobyte's 2 s.
  RunAndJudge("vinculum", Choose(seed, 11, 3'500'000), seed, path, 0x1D2B, 0x0003);
}

// Application mode: blocks 0 and 2 to 15 erased and the image's rows
// programmed; block 1 keeps the old firmware.
void AppModePeripheral(PeripheralChaosTest* test, const char* name, uint8_t type, uint8_t address,
                       const uint8_t* image, uint32_t image_size, void (*command)(), uint32_t seed,
                       uint32_t salt) {
  kxdev::PeripheralIdentity identity;
  identity.address = address;
  identity.type = type;
  auto flash = std::make_shared<kxdev::FlashMemory>(kxdev::kPeripheralFlashSize);
  const std::vector<uint8_t> old = OldFirmware(kxdev::kPeripheralFlashSize);
  flash->Load(old);
  auto peripheral =
      std::make_shared<kxdev::PeripheralFirmware>(identity, flash, kxdev::QuickPeripheralTiming());
  Path path;
  path.device = DeskWithBus(peripheral);
  path.flash = [flash] { return flash->Contents(); };
  path.unerased_writes = [flash] { return !flash->UnerasedWrites().empty(); };
  path.finished = [peripheral] { return peripheral->Finished(); };
  path.expected = ImageInErasedFlash(image, image_size, kxdev::kPeripheralFlashSize);
  for (uint32_t i = 4096; i < 8192; ++i) path.expected[i] = old[i];
  path.command = command;
  path.success_line = "...OK...";
  // Answers up to 200 ms late: past a bridge listen's window and grace.
  test->RunAndJudge(name, Choose(seed, salt, 200'000), seed, path, 0x1D2B, 0x0003);
}

// Boot mode: the whole flash erased, then the image's rows.
void BootModePeripheral(PeripheralChaosTest* test, const char* name, const uint8_t* image,
                        uint32_t image_size, void (*command)(), const char* success_line,
                        uint32_t seed, uint32_t salt) {
  auto flash = std::make_shared<kxdev::FlashMemory>(kxdev::kPeripheralFlashSize);
  flash->Load(OldFirmware(kxdev::kPeripheralFlashSize));
  auto program = std::make_shared<kxdev::BusBootProgram>(flash, kxdev::PeripheralBootConfig(),
                                                         kxdev::QuickPeripheralBootTiming());
  Path path;
  path.device = DeskWithBus(program);
  path.flash = [flash] { return flash->Contents(); };
  path.unerased_writes = [flash] { return !flash->UnerasedWrites().empty(); };
  path.finished = [program] { return program->Finished(); };
  path.expected = ImageInErasedFlash(image, image_size, kxdev::kPeripheralFlashSize);
  path.command = command;
  path.success_line = success_line;
  test->RunAndJudge(name, Choose(seed, salt, 200'000), seed, path, 0x1D2B, 0x0003);
}

TEST_P(RemoteChaosTest, SuccessOnlyWithTheRightFlash) {
  AppModePeripheral(
      this, "remote", kxdev::kRemoteType, 3, kRemoteImage, kRemoteImageSize,
      +[] { RunCommandSession(IDM_UPDATE_REMOTE); }, GetParam(), 21);
}

TEST_P(ReceiverChaosTest, SuccessOnlyWithTheRightFlash) {
  AppModePeripheral(
      this, "receiver", kxdev::kReceiverType, 11, kReceiverImage, kReceiverImageSize,
      +[] { RunCommandSession(IDM_UPDATE_RECEIVER); }, GetParam(), 31);
}

TEST_P(RemoteBootChaosTest, SuccessOnlyWithTheRightFlash) {
  BootModePeripheral(
      this, "remote-boot", kRemoteImage, kRemoteImageSize,
      +[] { RunCommandSession(IDM_UPDATE_REMOTE); }, "Remote Updated", GetParam(), 41);
}

TEST_P(ReceiverBootChaosTest, SuccessOnlyWithTheRightFlash) {
  BootModePeripheral(
      this, "receiver-boot", kReceiverImage, kReceiverImageSize,
      +[] { RunCommandSession(IDM_UPDATE_RECEIVER); }, "Receiver Updated", GetParam(), 51);
}

// The Vexpod's boot program erases its whole flash; the loader programs the
// image's rows.
TEST_P(VexpodChaosTest, SuccessOnlyWithTheRightFlash) {
  const uint32_t seed = GetParam();
  kxdev::PeripheralIdentity identity;
  identity.address = 7;
  identity.type = kxdev::kVexpodType;
  auto flash = std::make_shared<kxdev::FlashMemory>(kxdev::kVexpodFlashSize);
  flash->Load(OldFirmware(kxdev::kVexpodFlashSize));
  auto vexpod = std::make_shared<kxdev::Vexpod>(kxdev::VexpodStart::kBootMode, identity, flash,
                                                kxdev::QuickVexpodTiming());
  Path path;
  path.device = DeskWithBus(vexpod);
  path.flash = [flash] { return flash->Contents(); };
  path.unerased_writes = [flash] { return !flash->UnerasedWrites().empty(); };
  path.finished = [vexpod] { return vexpod->Finished(); };
  path.expected = ImageInErasedFlash(kVexpodImage, kVexpodImageSize, kxdev::kVexpodFlashSize);
  path.command = [] { RunCommandSession(IDM_UPDATE_VEXPOD); };
  path.success_line = "Vexpod Updated";
  RunAndJudge("vexpod", Choose(seed, 61, 200'000), seed, path, 0x1D2B, 0x0003);
}

// 12 seeds per path keep the suite to about two minutes under the
// sanitizers; KX_CHAOS_SEEDS=<n> runs more, e.g. to measure how often a
// duplicated answer ends in a false success.
uint32_t Seeds() {
  const char* wanted = std::getenv("KX_CHAOS_SEEDS");
  return wanted != nullptr && std::atoi(wanted) > 0 ? static_cast<uint32_t>(std::atoi(wanted))
                                                    : 12u;
}

INSTANTIATE_TEST_SUITE_P(Seeds, VinculumChaosTest, ::testing::Range(0u, Seeds()));
INSTANTIATE_TEST_SUITE_P(Seeds, RemoteChaosTest, ::testing::Range(0u, Seeds()));
INSTANTIATE_TEST_SUITE_P(Seeds, ReceiverChaosTest, ::testing::Range(0u, Seeds()));
INSTANTIATE_TEST_SUITE_P(Seeds, RemoteBootChaosTest, ::testing::Range(0u, Seeds()));
INSTANTIATE_TEST_SUITE_P(Seeds, ReceiverBootChaosTest, ::testing::Range(0u, Seeds()));
INSTANTIATE_TEST_SUITE_P(Seeds, VexpodChaosTest, ::testing::Range(0u, Seeds()));

}  // namespace
