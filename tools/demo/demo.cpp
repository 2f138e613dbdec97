// kxdemo: Kxsfupdt in a text terminal, on the stand-in PC in real time.
// The 80 x 36 screen is drawn with code page 437 characters under the window
// title. Keys: Tab opens the File menu (then a digit or letter picks the
// command), ENTER and the right arrow go to the program as the keys its
// prompts wait for, letters and digits as themselves. Message boxes and
// dialogs are shown below the screen with the keys that answer them; in a
// dialog with an edit item ("MacDialog") letters and digits are typed into
// it, Backspace deletes, ENTER presses OK and Esc is Exit.
// Without a terminal on standard input the demo takes a scripted tour.
#include <unistd.h>

#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "demo_desk.h"
#include "demo_options.h"
#include "demo_records.h"
#include "demo_terminal.h"
#include "demo_tour.h"
#include "demo_vinculum.h"
#include "platform/pc.h"

namespace {

int RunDemo(DemoOptions& demo) {
  const bool interactive = isatty(STDIN_FILENO) && demo.tour.empty();
  if (interactive) {
    std::string why;
    if (!TerminalBigEnough(&why)) {
      std::cerr << "kxdemo: " << why << "\n"
                << "Enlarge the window (or make its font smaller), or run without a keyboard:"
                   " kxdemo --tour=101\n";
      return 1;
    }
  }

  kxp::PcOptions options;
  options.simulated_time = !interactive;  // the tour runs in simulated time
  // The PC's clock starts at this host's date and time, so that the records
  // of two runs are named apart.
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  options.local_year = local.tm_year + 1900;
  options.local_month = local.tm_mon + 1;
  options.local_day = local.tm_mday;
  options.local_hour = local.tm_hour;
  options.local_minute = local.tm_min;
  options.local_second = local.tm_sec;
  options.language = demo.language;
  options.elevated = demo.elevated;
  kxp::Pc pc(options);
  if (demo.desks == 1 && !demo.busy_desk) {
    AttachDemoDesk(pc, demo.desk, demo.bus, demo.mac_fault);
  } else {
    // Several desks: the program lists them by instance id and asks. The
    // busy one comes first, so that the first pick meets it.
    if (demo.busy_desk) AttachDemoDesk(pc, demo.desk, demo.bus, demo.mac_fault, "DEMOBUSY", true);
    for (int i = 1; i <= demo.desks; ++i)
      AttachDemoDesk(pc, demo.desk, demo.bus, demo.mac_fault, "DEMO000" + std::to_string(i));
  }
  if (!demo.mac_block.empty()) {
    // Where the installer puts the block given to it as MACBLOCK.
    const std::filesystem::path folder = pc.HostPathOf("C:\\ProgramData\\Kxsfupdt");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "mac_block.txt", std::ios::binary) << demo.mac_block << "\r\n";
  }
  const std::string stick_line = MapDemoStick(pc);
  std::string line = demo.command_line;
  if (interactive)
    RunInTerminal(pc, line, stick_line, demo.records_folder, demo.close_while_programming);

  if (demo.tour.empty()) demo.tour = {101};
  std::cout << stick_line << "\n";
  pc.Start([&line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW); });
  const TourEnd end = Tour(pc, demo.tour, demo.close_while_programming);
  if (end == TourEnd::kUnanswered) {
    pc.Stop();
    for (const std::string& record : CopyNewRecords(pc, demo.records_folder))
      std::cout << RecordHint(record) << "\n";
    return 3;
  }
  std::cout << "exit code " << pc.ExitCode() << "\n";
  for (const std::string& record : CopyNewRecords(pc, demo.records_folder))
    std::cout << RecordHint(record) << "\n";
  return pc.Ended() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  DemoOptions demo;
  switch (ParseDemoOptions(argc, argv, &demo, std::cerr)) {
    case DemoStart::kHelp:
      PrintDemoUsage(std::cout);
      return 0;
    case DemoStart::kBadOption:
      return 2;
    case DemoStart::kRun:
      break;
  }
  // The PC's folder is removed as the Pc goes out of scope, also when an
  // exception ends the demo.
  try {
    return RunDemo(demo);
  } catch (const std::exception& e) {
    RestoreTerminal();
    std::cerr << "kxdemo: " << e.what() << "\n";
    return 1;
  }
}
