// The program's own cost per row of Update Remote (application mode) and of
// Update Receiver (boot mode): the host build in real time against a desk and
// a peripheral that answer at once. Each row costs the pause that the
// protocol prescribes after its bridge frame (bytes x 100 + 30 000 us) plus
// what the program itself spends: building and escaping the packet, logging
// and sending it, printing its line, the listen and its answer. Timed from
// the first row's arrival on the bus to that of the end command; the
// prescribed pauses are reported next to what remains.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "devices/desk/desk_firmware.h"
#include "devices/kxbus/bus_boot_program.h"
#include "devices/kxbus/kx_bus.h"
#include "devices/kxbus/peripheral_firmware.h"
#include "platform/pc.h"
#include "platform/usb_control.h"
#include "tools/operator/screen.h"

namespace {

constexpr uint64_t kPauseMicros = 30000;
constexpr uint64_t kPauseMicrosPerByte = 100;

// Updates a fresh peripheral in every iteration and times its rows.
// `is_row` and `is_end` tell the row and end transmissions apart.
template <typename IsRow, typename IsEnd>
void RunRows(benchmark::State& state, bool boot_mode, IsRow is_row, IsEnd is_end) {
  size_t rows = 0;
  double own_seconds = 0, pause_seconds = 0;
  for (auto _ : state) {
    kxp::PcOptions options;
    options.simulated_time = false;
    kxp::Pc pc(options);
    kxdev::DeskTiming desk_timing;
    desk_timing.answer = 0;
    auto desk =
        std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), desk_timing);
    auto bus = std::make_shared<kxdev::KxBus>();
    auto flash = std::make_shared<kxdev::FlashMemory>(kxdev::kPeripheralFlashSize);
    std::function<bool()> finished;
    if (boot_mode) {
      kxdev::BootTiming instant;
      instant.answer = instant.erase = instant.load_writer = 0;
      instant.row_base = instant.row_per_byte = 0;
      kxdev::BootConfig config = kxdev::PeripheralBootConfig();
      config.sync_zeros = 1;
      auto boot = std::make_shared<kxdev::BusBootProgram>(flash, config, instant);
      bus->Attach(boot);
      finished = [boot] { return boot->Finished(); };
    } else {
      kxdev::PeripheralTiming instant;
      instant.answer = instant.discovery_first = instant.discovery_slot = 0;
      instant.erase_block = instant.program_row = 0;
      kxdev::PeripheralIdentity identity;
      identity.address = 3;
      auto remote = std::make_shared<kxdev::PeripheralFirmware>(identity, flash, instant);
      bus->Attach(remote);
      finished = [remote] { return remote->Finished(); };
    }
    kxdev::BridgeTiming bridge_timing;
    bridge_timing.start_transmit = bridge_timing.answer = 0;
    kxdev::AddKxLinkBridge(*desk, bus, bridge_timing);
    kxp::AttachUsbDevice(kxp::UsbAttachment(), desk);
    std::string line;
    pc.Start([&line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW); });
    if (!pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; })) {
      state.SkipWithError("the program did not start");
      break;
    }
    pc.PickMenu(boot_mode ? 106 : 105);
    // ENTER at every prompt until the command has ended.
    auto ended = [&] { return kxop::ScreenContains(pc, "Disconnecting..."); };
    for (int turn = 0; turn < 20 && !ended(); ++turn) {
      pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kKeys || ended(); }, 900, 600);
      if (!ended()) pc.PressKey(VK_RETURN);
    }
    if (!finished()) {
      state.SkipWithError("the peripheral was not updated");
      break;
    }
    uint64_t first = 0, end = 0, pauses = 0;
    size_t n = 0;
    for (const kxdev::BusTransmission& t : bus->Transmissions()) {
      if (is_row(t)) {
        if (n++ == 0) first = t.start;
        pauses += t.bytes.size() * kPauseMicrosPerByte + kPauseMicros;
      } else if (n != 0 && end == 0 && is_end(t)) {
        end = t.start;
      }
    }
    pc.Stop();
    if (n == 0 || end == 0) {
      state.SkipWithError("no rows");
      break;
    }
    const double phase = (end - first) / 1e6;
    state.SetIterationTime(phase);
    rows += n;
    pause_seconds += pauses / 1e6;
    own_seconds += phase - pauses / 1e6;
  }
  if (rows != 0) {
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["pause_us_per_row"] = pause_seconds * 1e6 / static_cast<double>(rows);
    state.counters["own_us_per_row"] = own_seconds * 1e6 / static_cast<double>(rows);
  }
}

void BM_UpdateRemoteApplicationModeRow(benchmark::State& state) {
  RunRows(
      state, false,
      [](const kxdev::BusTransmission& t) {
        return t.bytes.size() > 3 && t.bytes[1] == 0x23 && t.bytes[2] == 0x02;
      },
      [](const kxdev::BusTransmission& t) {
        return t.bytes.size() == 4 && t.bytes[1] == 0x23 && t.bytes[2] == 0x03;
      });
}
BENCHMARK(BM_UpdateRemoteApplicationModeRow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_UpdateReceiverBootModeRow(benchmark::State& state) {
  RunRows(
      state, true,
      [](const kxdev::BusTransmission& t) { return t.bytes.size() == 134 && t.bytes[0] == 0x50; },
      [](const kxdev::BusTransmission& t) {
        return t.bytes.size() == 6 && t.bytes[0] == 0x50 && t.bytes[1] == 0xFF;
      });
}
BENCHMARK(BM_UpdateReceiverBootModeRow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
