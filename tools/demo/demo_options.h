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
  DemoBus bus;
  std::string mac_fault;
  bool elevated = false;  // the program runs as a standard user
  // The tour: another program asks the window to close while the first
  // update is programming (the close waits for the update's end).
  bool close_while_programming = false;
};

// Reads the options; on an unknown one prints the usage and returns false.
bool ParseDemoOptions(int argc, char** argv, DemoOptions* options);
