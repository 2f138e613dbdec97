#include "demo_options.h"

#include <iostream>

#include "demo_vinculum.h"

bool ParseDemoOptions(int argc, char** argv, DemoOptions* options) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--service")
      options->command_line = "ST";
    else if (a == "--close-while-programming")
      options->close_while_programming = true;
    else if (a == "--admin")
      options->elevated = true;
    else if (a == "--spanish")
      options->language = 0x0c0a;
    else if (a == "--desk=app")
      options->desk = DemoDesk::kApplication;
    else if (a == "--desk=boot")
      options->desk = DemoDesk::kBootMode;
    else if (a == "--desk=none")
      options->desk = DemoDesk::kNone;
    else if (a == "--desk=stalls")
      options->desk = DemoDesk::kStalls;
    else if (a.rfind("--remote=", 0) == 0 && ParseDemoPeripheral(a.substr(9), &options->bus.remote))
      continue;
    else if (a.rfind("--receiver=", 0) == 0 &&
             ParseDemoPeripheral(a.substr(11), &options->bus.receiver))
      continue;
    else if (a.rfind("--vexpod=", 0) == 0 && ParseDemoVexpod(a.substr(9), &options->bus.vexpod))
      continue;
    else if (a.rfind("--mac=", 0) == 0 && KnownMacFault(a.substr(6)))
      options->mac_fault = a.substr(6);
    else if (ParseVinculumOption(a))
      continue;
    else if (a.rfind("--tour=", 0) == 0) {
      for (size_t p = 7; p < a.size();) {
        size_t e = a.find(',', p);
        options->tour.push_back(static_cast<UINT>(std::stoul(a.substr(p, e - p))));
        p = e == std::string::npos ? a.size() : e + 1;
      }
    } else {
      std::cerr
          << "usage: kxdemo [--service] [--admin] [--spanish] [--desk=app|boot|none|stalls] "
             "[--remote=app|boot|none|mute|flawed] [--receiver=app|boot|none|mute|flawed] "
             "[--vexpod=boot|app|none|badecho|silent|noack] "
             "[--mac=ignore|late|badsum|silent|unsaved|busy] [--tour=101,102,...] "
             "[--stick=...] [--stick-folder=DIR] [--vinculum=...] [--close-while-programming]\n"
          << VinculumOptionsHelp();
      return false;
    }
  }
  return true;
}
