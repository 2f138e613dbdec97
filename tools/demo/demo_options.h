// The demo's start options: the program's command line and language, the
// devices attached and their faults, and the tour's menu commands. One table
// names every option, what it simulates and which command it is for; the
// usage text and the README's table are both that table.
#pragma once

#include <iosfwd>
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
  // The PC's MAC block file's line ("100000-17FFFF"); empty: no file.
  std::string mac_block;
  bool elevated = false;  // the program runs as a standard user
  // Where failure records are copied, absolute; the parser puts the default
  // (DefaultRecordsFolder()) here when it is empty.
  std::string records_folder;
  // The tour: another program asks the window to close while the first
  // update is programming (the close waits for the update's end).
  bool close_while_programming = false;
};

struct DemoOptionInfo {
  const char* name;       // "--desk"
  const char* values;     // "app|boot|none|stalls", "DIR", or "" for a plain flag
  const char* simulates;  // what the option puts on the demo PC
  const char* command;    // the menu commands it is for
};

// Every option, in the order the usage text and the README list them.
const std::vector<DemoOptionInfo>& DemoOptionTable();

// The option as the README's table writes it in its first column:
// "--desk=app|boot|none|stalls", "--service".
std::string DemoOptionSpelling(const DemoOptionInfo& option);

// The menu commands by number, as the tour takes them.
struct DemoCommandInfo {
  UINT id;
  const char* name;
  bool service_only;
};
const std::vector<DemoCommandInfo>& DemoCommandTable();

// $XDG_STATE_HOME/kxdemo/records, or ~/.local/state/kxdemo/records.
std::string DefaultRecordsFolder();

enum class DemoStart { kRun, kHelp, kBadOption };

// Reads the options. kHelp for --help/-h; kBadOption after writing to
// `errors` which argument is wrong and why.
DemoStart ParseDemoOptions(int argc, char** argv, DemoOptions* options, std::ostream& errors);

// The usage text: the options table and the menu commands.
void PrintDemoUsage(std::ostream& out);
