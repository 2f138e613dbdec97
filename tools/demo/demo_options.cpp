/*
 * Turns kxdemo's arguments into a DemoOptions and prints the usage text, both from one static
 * option table. ParseDemoOptions finds each argument's row, checks the value against that row,
 * then sets the field by name. Whether the tour needs service mode is settled after the last
 * argument. The menu commands come from the program's own File menu list, so the tour takes the
 * numbers that menu has. The first error is written to the caller's stream and ends the parse.
 */
#include "demo_options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <ostream>

#include "app/command_names.h"
#include "demo_vinculum.h"

std::string DefaultRecordsFolder() {
  // The user's own state folder (XDG base directories): a folder in /tmp
  // would be shared by every user of the machine.
  const char* state = std::getenv("XDG_STATE_HOME");
  // An unset, empty or relative value is passed over, as the XDG rules ask. With /var/s the result
  // is /var/s/kxdemo/records.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/kxdemo/records";
  const char* home = std::getenv("HOME");
  // HOME counts only when absolute; otherwise the folder stays empty and the password database is
  // asked for the user's home.
  std::string folder = home != nullptr && home[0] == '/' ? home : "";
  if (folder.empty()) {
    const passwd* user = getpwuid(getuid());
    // Copied at once, because getpwuid's result lies in storage that a later call may overwrite.
    if (user != nullptr && user->pw_dir != nullptr) folder = user->pw_dir;
  }
  return folder + "/.local/state/kxdemo/records";
}

// The values text also steers the parser: "" makes a plain flag, a text with '|' a closed list of
// choices, and anything else a free value. A new option needs a row here and a branch in
// ParseDemoOptions; with the row alone it is accepted and changes nothing.
const std::vector<DemoOptionInfo>& DemoOptionTable() {
  static const std::vector<DemoOptionInfo> table = {
      {"--service", "", "service mode: the program started with \"ST\", all eleven commands",
       "all"},
      {"--admin", "",
       "the program runs as administrator (the Windows folder takes kx.ini); implies --service",
       "104"},
      {"--spanish", "", "a Spanish-speaking PC: the program's texts in Spanish", "all"},
      {"--desk", "app|boot|none|stalls",
       "the desk running its firmware, with its BOOT jumper set, switched off, or no longer "
       "taking data in the middle of an update (the program gives the write up after 10 s)",
       "101, and every command that needs the desk"},
      {"--desks", "1|2|3",
       "that many desks under one identity: every command lists them and asks for the number "
       "of the one to use",
       "every command that needs the desk"},
      {"--busy-desk", "",
       "one more desk, which another program holds (picking it says \"in use by another "
       "program?\")",
       "every command that needs the desk"},
      {"--remote", "app|boot|none|mute|flawed",
       "the Remote (bus address 3) running, in boot mode, absent, falling silent in the middle "
       "of an update, or sending flawed key events in the live test; the bench connects it "
       "alone when a prompt asks for the Remote",
       "105, 107"},
      {"--receiver", "app|boot|none|mute|flawed",
       "the Receiver (bus address 5), the same choices; connected alone when a prompt asks for "
       "it",
       "106, 108"},
      {"--vexpod", "boot|app|none|badecho|silent|noack",
       "the Vexpod in boot mode, running its firmware, absent, echoing a boot record byte "
       "wrongly, its boot program silent, or its loader no longer acknowledging rows, whatever "
       "the prompt asks (without it: in boot mode for Update Vexpod, running and alone for Test "
       "Vexpod); implies --service",
       "109, 110"},
      {"--mac", "ignore|late|badsum|silent|unsaved|busy",
       "the desk ignores the new address, reports late, with a wrong checksum or not at all; the "
       "PC can note the address nowhere; another program holds Set MAC Address open; implies "
       "--service",
       "104"},
      {"--mac-block", "FIRST-LAST",
       "the PC's MAC block (e.g. 100000-17FFFF), written to "
       "C:\\ProgramData\\Kxsfupdt\\mac_block.txt "
       "as the installer's MACBLOCK writes it: Set MAC Address proposes only addresses inside "
       "it (a text of another form shows the refusal); implies --service",
       "104"},
      {"--stick", "ok|protected|full|cut|none",
       "the USB stick on drive E: working, write-protected, full, a write cut short, or no stick",
       "102"},
      {"--stick-folder", "DIR", "the host folder that is drive E: (default /tmp/kxdemo-stick)",
       "102"},
      {"--vinculum", "ok|retry|refuse|forget|silent|drop|late",
       "the desk's Vinculum on the cable: a kilobyte refused 4 times then taken, a verification "
       "refused 5 times, a kilobyte taken but not stored, silent, the link dropped, an "
       "acknowledgement 2.3 s late",
       "103"},
      {"--close-while-programming", "",
       "another program asks the window to close once the first update begins to erase or "
       "program; the close waits, the title says \" - closes after programming\", and the "
       "program closes (exit code 1, a failure record) when the update has ended",
       "every update"},
      {"--tour", "101,...",
       "no keyboard: runs these menu commands (those of service mode need --service), answers "
       "every prompt (ENTER, the first desk not in use, RemoteID 1, drive E:), then Exit; a "
       "screen it cannot answer within 30 s ends it with exit code 3 (--tour=101 is the "
       "default without a terminal)",
       "any"},
      {"--records", "DIR",
       "where the demo copies the failure records the program writes, each under its own name "
       "(default $XDG_STATE_HOME/kxdemo/records, or ~/.local/state/kxdemo/records)",
       "any"},
      {"--help", "", "this text", ""},
  };
  return table;
}

std::string DemoOptionSpelling(const DemoOptionInfo& option) {
  std::string s = option.name;
  // A plain flag has an empty values text and is spelled by its name alone.
  if (*option.values) s += std::string("=") + option.values;
  return s;
}

namespace {

// A menu text as the demo lists it: without the '&' of its access key.
const char* WithoutAccessKey(const char* menu_name) {
  // Kept for the table's whole life; a deque moves no element it holds.
  static std::deque<std::string> names;
  std::string name;
  for (const char* c = menu_name; *c; ++c)
    if (*c != '&') name += *c;
  names.push_back(name);
  // A short string may keep its characters inside the std::string object itself, so this pointer
  // holds only while the object stays where it is. In a vector, growth could move it.
  return names.back().c_str();
}

}  // namespace

// The program's own File menu rows (app/command_names.h): their numbers,
// menu texts and menus, and none of their procedures.
const std::vector<DemoCommandInfo>& DemoCommandTable() {
#define KX_DEMO_COMMAND_ROW(id, menu, record, header, service_only, ...) \
  {id, WithoutAccessKey(menu), service_only},
  // The list macro expands the row macro once per command; its trailing "..." swallows the columns
  // the demo does not use. Being static, the table calls WithoutAccessKey once per row, so the
  // deque stops growing after the first call.
  static const std::vector<DemoCommandInfo> table = {KX_FILE_MENU_COMMANDS(KX_DEMO_COMMAND_ROW)};
#undef KX_DEMO_COMMAND_ROW
  return table;
}

namespace {

// Compares whole names, so "--desk" does not match "--desks". The pointer leads into the static
// table and stays valid; null means an unknown option.
const DemoOptionInfo* FindOption(const std::string& name) {
  for (const auto& option : DemoOptionTable())
    if (name == option.name) return &option;
  return nullptr;
}

// True when `value` is one of the option's "a|b|c" choices.
bool IsChoice(const DemoOptionInfo& option, const std::string& value) {
  const std::string values = option.values;
  // Compares the value with each piece between bars. For "app|boot" the pieces are 0 to 3 and 4 to
  // 8; "bo" matches neither, and after the last piece p is 9, which ends the loop.
  for (size_t p = 0; p <= values.size();) {
    size_t e = values.find('|', p);
    if (e == std::string::npos) e = values.size();
    if (values.compare(p, e - p, value) == 0 && e - p == value.size()) return true;
    p = e + 1;
  }
  return false;
}

// Appends to the tour without clearing it, so a second --tour continues the first, and repeated
// numbers are kept. On failure the numbers before the bad one stay in the list.
bool ParseTour(const std::string& list, std::vector<UINT>* tour, std::ostream& errors) {
  size_t p = 0;
  do {
    size_t e = list.find(',', p);
    if (e == std::string::npos) e = list.size();
    const std::string number = list.substr(p, e - p);
    UINT id = 0;
    // One to three digits are required before std::stoul runs, since it throws on text without a
    // number and on one too large.
    bool known = !number.empty() && number.size() <= 3 &&
                 number.find_first_not_of("0123456789") == std::string::npos;
    if (known) {
      id = static_cast<UINT>(std::stoul(number));
      // From here on the flag means that the number is in the menu table, no longer that it is
      // well formed.
      known = false;
      for (const auto& command : DemoCommandTable()) known = known || command.id == id;
    }
    if (!known) {
      errors << "kxdemo: --tour: '" << number
             << "' is not a menu command (101 to 111; see --help)\n";
      return false;
    }
    tour->push_back(id);
    // For "101," p becomes 4, equal to the size, so the loop runs once more and refuses the empty
    // item after the comma.
    p = e + 1;
  } while (p <= list.size());
  return true;
}

}  // namespace

// Arguments are handled left to right and fields are set on the way, so options may be half filled
// when the result is not kRun. A later option overwrites an earlier one of the same name, except
// that tours add up.
DemoStart ParseDemoOptions(int argc, char** argv, DemoOptions* options, std::ostream& errors) {
  bool implies_service = false;
  // Set before the loop so that --records can replace it; a folder the caller has already put
  // there is kept.
  if (options->records_folder.empty()) options->records_folder = DefaultRecordsFolder();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The short form has no row in the table, so it must be caught before the lookup.
    if (a == "-h") return DemoStart::kHelp;
    // Splits at the first '=', so a value may itself contain one: "--records=/a=b" gives the
    // folder /a=b.
    const size_t equals = a.find('=');
    const std::string name = a.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : a.substr(equals + 1);
    const DemoOptionInfo* option = FindOption(name);
    if (option == nullptr) {
      errors << "kxdemo: unknown option '" << a << "' (kxdemo --help lists the options)\n";
      return DemoStart::kBadOption;
    }
    const bool takes_value = *option->values != 0;
    // Refuses a flag with '=', a valued option without one, and an empty value such as "--desk=".
    // The value must be in the same argument; "--desk app" fails at "--desk".
    if (takes_value != (equals != std::string::npos) || (takes_value && value.empty())) {
      errors << "kxdemo: " << name
             << (takes_value ? std::string(" needs a value: ") + DemoOptionSpelling(*option)
                             : std::string(" takes no value"))
             << "\n";
      return DemoStart::kBadOption;
    }
    const bool enumerated = std::strchr(option->values, '|') != nullptr;
    if (enumerated && !IsChoice(*option, value)) {
      errors << "kxdemo: " << name << ": '" << value << "' is not one of " << option->values
             << "\n";
      return DemoStart::kBadOption;
    }
    // Tested after the form checks, so "--help=x" is an error and not a request for help.
    if (name == "--help") return DemoStart::kHelp;
    if (name == "--service") {
      options->command_line = "ST";
    } else if (name == "--close-while-programming") {
      options->close_while_programming = true;
    } else if (name == "--admin") {
      options->elevated = true;
      implies_service = true;
    } else if (name == "--spanish") {
      options->language = 0x0c0a;
    } else if (name == "--desk") {
      const std::pair<const char*, DemoDesk> desks[] = {{"app", DemoDesk::kApplication},
                                                        {"boot", DemoDesk::kBootMode},
                                                        {"none", DemoDesk::kNone},
                                                        {"stalls", DemoDesk::kStalls}};
      // The table has already limited the value to its choices. A choice added there but not to
      // this list would leave the desk unchanged without a message.
      for (const auto& [text, desk] : desks)
        if (value == text) options->desk = desk;
    } else if (name == "--desks") {
      // The table admits just "1", "2" and "3", so one digit is enough; a choice of 10 would be
      // read as 1.
      options->desks = value[0] - '0';
    } else if (name == "--busy-desk") {
      options->busy_desk = true;
    } else if (name == "--remote") {
      // The result can be ignored because the table's choices are the very names this function
      // accepts; keep the two in step.
      ParseDemoPeripheral(value, &options->bus.remote);
    } else if (name == "--receiver") {
      ParseDemoPeripheral(value, &options->bus.receiver);
    } else if (name == "--vexpod") {
      ParseDemoVexpod(value, &options->bus.vexpod);
      // Makes "--vexpod=boot" differ from no option: AttachDemoDesk then attaches this one Vexpod
      // instead of a pair that the prompts switch between.
      options->bus.vexpod_chosen = true;
      implies_service = true;
    } else if (name == "--mac") {
      options->mac_fault = value;
      implies_service = true;
    } else if (name == "--mac-block") {
      // Kept as typed, with no check of its form, so that a malformed block can reach the program
      // and show its refusal.
      options->mac_block = value;
      implies_service = true;
    } else if (name == "--stick" || name == "--stick-folder" || name == "--vinculum") {
      ParseVinculumOption(a);
    } else if (name == "--records") {
      // Resolved against the current folder now, so a later change of folder does not matter. "."
      // and ".." are removed by text alone: in /home/u, "../x" becomes /home/x.
      options->records_folder = std::filesystem::absolute(value).lexically_normal().string();
    } else if (name == "--tour") {
      if (!ParseTour(value, &options->tour, errors)) return DemoStart::kBadOption;
    }
  }
  // The options whose commands only the service menu holds start it.
  if (implies_service) options->command_line = "ST";
  // Done after the loop so that --tour may stand before or after the option that brings service
  // mode.
  for (UINT id : options->tour) {
    for (const auto& command : DemoCommandTable()) {
      if (command.id != id || !command.service_only || options->command_line == "ST") continue;
      errors << "kxdemo: --tour: " << id << " (" << command.name
             << ") is in the menu only in service mode: add --service\n";
      return DemoStart::kBadOption;
    }
  }
  return DemoStart::kRun;
}

void PrintDemoUsage(std::ostream& out) {
  out << "usage: kxdemo [options]\n"
         "Kxsfupdt in this terminal against a simulated desk. Keys: Tab opens the File\n"
         "menu, ENTER and the right arrow answer the prompts, Ctrl+C ends the program.\n\n";
  for (const auto& option : DemoOptionTable()) {
    std::string text = option.simulates;
    // The command note joins the text before wrapping, so it wraps with it; --help has none and
    // gets no empty brackets.
    if (*option.command) text += std::string(" [") + option.command + "]";
    out << "  " << DemoOptionSpelling(option) << "\n";
    // Wrapped at word boundaries to fit an 80-column terminal.
    std::string line = "     ";
    for (size_t p = 0; p < text.size();) {
      size_t e = text.find(' ', p);
      if (e == std::string::npos) e = text.size();
      const std::string word = text.substr(p, e - p);
      // Five blanks plus one before each word start the text in column 7. At 70 characters a word
      // of 7 still fits, one of 8 starts a new line; a word over 72 would overrun.
      if (line.size() + 1 + word.size() > 78) {
        out << line << "\n";
        line = "     ";
      }
      line += " " + word;
      p = e + 1;
    }
    // The loop prints a line only when the next word does not fit, so the last one is still
    // pending here.
    out << line << "\n";
  }
  out << "\nMenu commands (for --tour; * service mode only):\n";
  for (const auto& command : DemoCommandTable())
    out << "  " << command.id << (command.service_only ? " * " : "   ") << command.name << "\n";
}
