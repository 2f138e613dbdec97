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

#include <iostream>
#include <string>

#include "demo_desk.h"
#include "demo_options.h"
#include "demo_terminal.h"
#include "demo_tour.h"
#include "demo_vinculum.h"
#include "platform/pc.h"

int main(int argc, char** argv) {
  DemoOptions demo;
  if (!ParseDemoOptions(argc, argv, &demo)) return 2;
  const bool interactive = isatty(STDIN_FILENO) && demo.tour.empty();

  kxp::PcOptions options;
  options.simulated_time = !interactive;  // the tour runs in simulated time
  options.language = demo.language;
  options.elevated = demo.elevated;
  kxp::Pc pc(options);
  AttachDemoDesk(pc, demo.desk, demo.bus, demo.mac_fault);
  const std::string stick_line = MapDemoStick(pc);
  std::string line = demo.command_line;
  if (!interactive) {
    if (demo.tour.empty()) demo.tour = {101};
    std::cout << stick_line << "\n";
    pc.Start([&line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW); });
    Tour(pc, demo.tour, demo.close_while_programming);
    std::cout << "exit code " << pc.ExitCode() << "\n";
    return pc.Ended() ? 0 : 1;
  }

  RunInTerminal(pc, line, stick_line);
}
