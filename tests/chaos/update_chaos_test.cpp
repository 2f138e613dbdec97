// Whole console updates, in application mode and through the boot program,
// against desks whose answers arrive badly (tests/chaos/chaos_function.h),
// that are plugged in late, unplugged or drop the link, in simulated time.
// Whatever happens: the run ends within its bound, nothing is programmed
// over unerased flash, and success is reported only when the desk's flash
// holds the image and the desk has finished. A failing seed is replayed
// alone with --gtest_filter='Seeds/*Chaos*/<seed>'.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <sstream>

#include "console/boot_update.h"
#include "console/console_app_update.h"
#include "devices/desk/boot_program.h"
#include "devices/desk/desk_firmware.h"
#include "payloads/payloads.h"
#include "platform/pc.h"
#include "shell/main_clock.h"
#include "shell/window_state.h"
#include "app/program_state.h"
#include "shell/terminal.h"
#include "tests/chaos/chaos_function.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

using kxtest::ChaosFunction;
using kxtest::ChaosRun;
using kxtest::ChaosSettings;
using kxtest::Mangle;

// A piece of the console image with blank kilobytes and bytes 0x80: enough
// of every path, short enough for hundreds of runs.
constexpr uint32_t kImageSize = 96 * 1024;

std::vector<uint8_t> Expected() {
  std::vector<uint8_t> flash(kConsoleImage, kConsoleImage + kImageSize);
  flash.resize(1u << 20, 0xFF);
  return flash;
}

std::vector<uint8_t> OldFirmware() {
  std::vector<uint8_t> old(1u << 20);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(0x5A ^ (i * 7 % 251));
  return old;
}

// Late answers come within the shortest wait of the protocols (100 ms):
// without sequence numbers no program can place an answer that comes
// after it has given up on its request. The slow wake-up of the desk is
// the one such case the program must survive; its own plan covers it.
ChaosRun Choose(uint32_t seed, bool boot) {
  return kxtest::ChooseChaosRun(seed, boot ? 1 : 0, 90'000, 7'000'000);
}

// What the program saw, judged on its own thread the moment it reported.
struct Outcome {
  std::atomic<bool> returned{false};
  std::atomic<bool> success{false};
  std::atomic<bool> flash_right{false};
  std::atomic<bool> finished{false};
};

class ChaosTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  // Runs `update` as the program's main thread with the link prepared as a
  // command would, answering any message box; true when it ended in time.
  bool RunProgram(kxp::Pc& pc, const std::function<void()>& update) {
    pc.Start([update] {
      ResetProgramState();
      ResetUsbState();
      g_main_window = nullptr;  // no window: nothing to repaint
      g_message_language = 1;
      CreateDirectoryA("TEMP", NULL);
      Micros();
      StartLinkThread(ReceiveThread);
      update();
      StopLinkThread();
      ClosePipes();
      return 0;
    });
    for (int box = 0; box < 4; ++box) {
      if (!pc.RunUntil(
              [&] {
                return pc.Ended() || pc.OpenMessageBox().has_value() ||
                       pc.NowWaiting() == kxp::Waiting::kKeys;
              },
              3600, 120))
        return false;
      if (pc.Ended()) return true;
      if (pc.OpenMessageBox()) {
        pc.AnswerMessageBox(IDOK);
      } else {
        pc.PressKey(VK_RETURN);
      }
    }
    return pc.RunUntil([&] { return pc.Ended(); }, 3600, 120) && pc.Ended();
  }

  // Runs the update with the device found under its identity and judges
  // the outcome: the run ended in time, nothing was programmed over unerased
  // flash, success only with the image in the flash and the device done,
  // and success whenever nothing went wrong.
  void RunAndJudge(const ChaosRun& run, uint32_t seed, std::shared_ptr<kxdev::Device> device,
                   const kxdev::FlashMemory& flash, const std::function<bool()>& device_done,
                   uint16_t vendor, uint16_t product, const std::function<bool()>& update) {
    kxp::Pc pc;
    auto chaos = std::make_shared<ChaosFunction>(device, seed, run.chaos);
    kxp::UsbAttachment attachment = run.attachment;
    attachment.vendor = vendor;
    attachment.product = product;
    kxp::AttachUsbDevice(attachment, chaos);
    const std::vector<uint8_t> expected = Expected();
    Outcome outcome;
    const bool ended = RunProgram(pc, [&] {
      SearchFor(vendor, product, 5'000'000);
      if (!LinkOpen()) return;
      const bool ok = update();
      outcome.success = ok;
      if (ok) {
        outcome.flash_right = flash.Contents() == expected;
        outcome.finished = device_done();
      }
      outcome.returned = true;
    });
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + run.story + "\n" + chaos->Journal());
    ASSERT_TRUE(ended);
    EXPECT_TRUE(flash.UnerasedWrites().empty());
    if (outcome.success) {
      EXPECT_TRUE(outcome.flash_right);
      EXPECT_TRUE(outcome.finished);
    }
    if (run.chaos.chance == 0.0 && run.attachment.plug_at == 0 &&
        run.attachment.unplug_at == UINT64_MAX && run.chaos.drop_link_at == UINT64_MAX) {
      EXPECT_TRUE(outcome.success);
    }
  }
};

class AppChaosTest : public ChaosTest {};
class BootChaosTest : public ChaosTest {};

TEST_P(AppChaosTest, SuccessOnlyWithTheRightFlash) {
  const uint32_t seed = GetParam();
  std::mt19937 random(seed);
  kxdev::DeskTiming timing;
  timing.erase_small_block = 20'000;
  timing.erase_large_block = 50'000;
  timing.program_kilobyte = 1'000;
  auto desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), timing);
  desk->Flash()->Load(OldFirmware());
  desk->SetBusyPolicy(random() % 2 ? kxdev::BusyPolicy::kQueue : kxdev::BusyPolicy::kLose);
  if (random() % 4 == 0) desk->AddPlan({0, kxdev::Fault::kLate, 150'000 + random() % 200'000, {}});
  RunAndJudge(
      Choose(seed, false), seed, desk, *desk->Flash(), [&] { return desk->Finished(); }, 0x1D2B,
      0x0003, [] { return ConsoleAppUpdate("ZANTIKO", kConsoleImage, kImageSize); });
}

TEST_P(BootChaosTest, SuccessOnlyWithTheRightFlash) {
  const uint32_t seed = GetParam();
  kxdev::BootTiming timing;
  timing.erase = 100'000;
  timing.load_writer = 10'000;
  auto boot = std::make_shared<kxdev::BootProgram>(std::make_shared<kxdev::FlashMemory>(),
                                                   kxdev::BootConfig(), timing);
  boot->Flash()->Load(OldFirmware());
  RunAndJudge(
      Choose(seed, true), seed, boot, *boot->Flash(), [&] { return boot->Finished(); }, 0x045B,
      0x0025, [] { return BootUpdateConsole("ZANTIKO", kConsoleImage, kImageSize); });
}

INSTANTIATE_TEST_SUITE_P(Seeds, AppChaosTest, ::testing::Range(0u, 150u));
INSTANTIATE_TEST_SUITE_P(Seeds, BootChaosTest, ::testing::Range(0u, 150u));

}  // namespace
