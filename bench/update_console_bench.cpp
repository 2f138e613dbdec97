// The program's own cost per kilobyte frame of Update Console: the host build
// in real time against a desk that answers every request at once, so that
// what remains is building the frame, escaping it, logging it, printing its
// line and painting the window, and taking the acknowledgement. Timed from
// the desk's arrival of the first kilobyte frame to that of the end frame.
// Also one full repaint of the terminal, through the memory bitmap and, for
// comparison, pixel by pixel (the program's way when it gets no bitmap).
// And the wake-up of a waiting receive: from a link thread's store of a byte
// in the receive ring to the main thread's taking it, median and worst.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/desk/desk_firmware.h"
#include "platform/pc.h"
#include "platform/usb_control.h"
#include "shell/window_state.h"
#include "shell/terminal.h"
#include "tools/operator/screen.h"
#include "shell/prompts.h"
#include "usblink/link_state.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

void BM_UpdateConsoleKilobyteFrame(benchmark::State& state) {
  kxp::PcOptions options;
  options.simulated_time = false;
  kxp::Pc pc(options);
  kxdev::DeskTiming instant;
  instant.answer = instant.erase_small_block = instant.erase_large_block = 0;
  instant.program_kilobyte = 0;
  auto desk =
      std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), instant);
  kxp::UsbAttachment attachment;
  kxp::AttachUsbDevice(attachment, desk);
  std::string line;
  pc.Start([&line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW); });
  if (!pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; })) {
    state.SkipWithError("the program did not start");
    return;
  }
  size_t frames = 0;
  double seconds = 0;
  // Paints of the main window between the desk's first kilobyte frame and
  // its end frame.
  // (The hook runs on the program's thread, which the loop below waits for.)
  std::vector<uint64_t> paint_times;
  pc.SetAfterPaint([&] { paint_times.push_back(pc.Now()); });
  uint64_t paints_in_phases = 0;
  for (auto _ : state) {
    paint_times.clear();
    const size_t before = desk->Requests().size();
    pc.PickMenu(101);
    pc.RunUntil([&] { return pc.OpenDialog().has_value(); });
    pc.ClickDialogButton(IDOK);
    if (!pc.RunUntil([&] { return kxop::ScreenContains(pc, "Push [ENTER]"); })) {
      state.SkipWithError("the update did not end");
      break;
    }
    const std::vector<kxdev::DeskRequest> requests = desk->Requests();
    uint64_t first = 0, end = 0;
    size_t n = 0;
    for (size_t i = before; i < requests.size(); ++i) {
      if (requests[i].kind == kxdev::DeskRequest::kProgram && n++ == 0) first = requests[i].time;
      if (requests[i].kind == kxdev::DeskRequest::kEnd) end = requests[i].time;
    }
    if (n == 0 || end == 0 || !desk->Finished()) {
      state.SkipWithError("the desk was not updated");
      break;
    }
    const double phase = (end - first) / 1e6;
    for (uint64_t t : paint_times)
      if (t >= first && t <= end) ++paints_in_phases;
    state.SetIterationTime(phase);
    seconds += phase;
    frames += n;
    pc.PressKey(VK_RETURN);
    pc.RunUntil([&] { return kxop::ScreenText(pc).rfind("Process", 0) == 0; });
  }
  if (frames != 0) {
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["us_per_frame"] = seconds * 1e6 / static_cast<double>(frames);
    if (seconds > 0)
      state.counters["paints_per_s"] = static_cast<double>(paints_in_phases) / seconds;
  }
  pc.Stop();
}
BENCHMARK(BM_UpdateConsoleKilobyteFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One full repaint as every TermPrintf ends, of a screen in which every cell
// has changed (every glyph in turn), erased and painted synchronously.
void BM_FullRepaint(benchmark::State& state) {
  kxp::Pc pc;
  if (state.range(0) == 0) pc.Fail({"CreateDIBSection", "", 0, -1, ERROR_NOT_ENOUGH_MEMORY});
  std::string line;
  pc.Start([&line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW); });
  if (!pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; })) {
    state.SkipWithError("the program did not start");
    return;
  }
  unsigned shift = 0;
  for (auto _ : state) {
    // Every cell changes from one repaint to the next.
    ++shift;
    for (int i = 0; i < kTermCells; ++i) g_screen[i] = static_cast<unsigned char>(i + shift);
    RedrawWindow(g_main_window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ERASENOW);
  }
  pc.Stop();
}
BENCHMARK(BM_FullRepaint)->ArgName("bitmap")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The link thread of the wake-up bench: stores one byte every 2 ms, noting
// the instant just before each store.
constexpr int kWakeUps = 250;
std::chrono::steady_clock::time_point g_stored_at[kWakeUps];
std::atomic<int> g_stores{0};

DWORD WINAPI StoreOnSchedule(LPVOID parameter) {
  BeginLinkThread(parameter);
  while (!LinkThreadStopping() && g_stores.load() < kWakeUps) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const uint8_t byte = static_cast<uint8_t>(g_stores.load());
    g_stored_at[g_stores.load()] = std::chrono::steady_clock::now();
    RingStore(&byte, 1);
    ++g_stores;
  }
  return 0;
}

void BM_ReceiveWakeUp(benchmark::State& state) {
  kxp::PcOptions options;
  options.simulated_time = false;
  std::vector<double> latencies;
  for (auto _ : state) {
    kxp::Pc pc(options);
    g_stores = 0;
    std::vector<double> run;
    pc.Start([&run] {
      ResetUsbState();
      ResetClockState();
      StartLinkThread(StoreOnSchedule);
      for (int i = 0; i < kWakeUps; ++i) {
        uint8_t byte = 0;
        if (LinkReceive(&byte, 1, 1'000'000) != 1) return 1;
        const auto taken = std::chrono::steady_clock::now();
        run.push_back(std::chrono::duration<double, std::micro>(taken - g_stored_at[i]).count());
      }
      StopLinkThread();
      return 0;
    });
    if (!pc.RunUntil([&] { return pc.Ended(); }, 900, 30) || pc.ExitCode() != 0) {
      state.SkipWithError("the receive did not take every byte");
      break;
    }
    latencies.insert(latencies.end(), run.begin(), run.end());
  }
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  state.counters["wake_up_median_us"] = latencies[latencies.size() / 2];
  state.counters["wake_up_worst_us"] = latencies.back();
}
BENCHMARK(BM_ReceiveWakeUp)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
