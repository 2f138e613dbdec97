// The demo's start options: the program's command line and language, the
// devices attached and their faults, and the tour's menu commands.
#pragma once

#include <string>
#include <vector>

#include "demo_desk.h"
#include "platform/winapi.h"

struct DemoOptions {
  std::string command_line;
  LANGID language = 0x0409;
  std::vector<UINT> tour;
  DemoDesk desk = DemoDesk::kApplication;
  // Desks of that kind under one identity (1 to 3), and one more that
  // another program holds, so that the program asks which desk to use.
  int desks = 1;
  bool busy_desk = false;
  DemoBus bus;
  std::string mac_fault;
  bool elevated = false;  // the program runs as a standard user
};

// Reads the options; on an unknown one prints the usage and returns false.
bool ParseDemoOptions(int argc, char** argv, DemoOptions* options);
