// The demo's options: what each argument does to the demo PC, the answer to a
// wrong one, and the README's tables, which must list exactly the demo's own
// options and menu commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo_options.h"
#include "resources/command_ids.h"

namespace {

// Runs made-up command lines through the option parser and compares the start decision, the filled
// options and the exact error text, which Parse hands back together as one Parsed. The remaining
// tests hold the parser's own tables, DemoOptionTable and DemoCommandTable, against the usage
// text, the README and the menu resource. README rows are compared position by position, so their
// order counts, while menu items are looked up by number. The default records folder comes from
// environment variables, so the test that sets them changes state of the whole process.
struct Parsed {
  DemoStart start;
  DemoOptions options;
  std::string errors;
};

Parsed Parse(std::vector<std::string> args) {
  // Takes the place of the program name in argv[0]. The parser does not read it as an option, or
  // even Parse({}) would end in an unknown-option error.
  args.insert(args.begin(), "kxdemo");
  // The pointers lead into the strings of args, so the insertion above has to come first: it may
  // move them. There is no closing null pointer as in main's argv; the count alone marks the end.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  Parsed p;
  std::ostringstream errors;
  p.start = ParseDemoOptions(static_cast<int>(argv.size()), argv.data(), &p.options, errors);
  p.errors = errors.str();
  return p;
}

TEST(DemoOptions, EachOptionSetsWhatItNames) {
  Parsed p =
      Parse({"--service", "--admin", "--spanish", "--desk=stalls", "--desks=3", "--busy-desk",
             "--close-while-programming", "--remote=mute", "--receiver=boot", "--vexpod=noack",
             "--mac=badsum", "--mac-block=100000-17FFFF", "--records=/x/y", "--tour=101,104,111"});
  // An assertion, not an expectation: after a refused command line the fields below would only add
  // noise, and the parser's own message says why.
  ASSERT_EQ(p.start, DemoStart::kRun) << p.errors;
  EXPECT_EQ(p.options.command_line, "ST");
  EXPECT_TRUE(p.options.elevated);
  // The Windows language identifier for Spanish: primary language 0x0a with sublanguage 3 in the
  // bits above the tenth, 3 * 0x400 + 0x0a.
  EXPECT_EQ(p.options.language, 0x0c0a);
  EXPECT_EQ(p.options.desk, DemoDesk::kStalls);
  EXPECT_EQ(p.options.desks, 3);
  EXPECT_TRUE(p.options.busy_desk);
  EXPECT_TRUE(p.options.close_while_programming);
  EXPECT_EQ(p.options.bus.remote, DemoPeripheral::kMute);
  EXPECT_EQ(p.options.bus.receiver, DemoPeripheral::kBootMode);
  EXPECT_EQ(p.options.bus.vexpod, DemoVexpod::kNoAck);
  EXPECT_EQ(p.options.mac_fault, "badsum");
  EXPECT_EQ(p.options.mac_block, "100000-17FFFF");
  EXPECT_EQ(p.options.records_folder, "/x/y");
  EXPECT_EQ(p.options.tour, (std::vector<UINT>{101, 104, 111}));
  EXPECT_EQ(p.errors, "");
}

TEST(DemoOptions, DefaultsWithoutArguments) {
  Parsed p = Parse({});
  ASSERT_EQ(p.start, DemoStart::kRun);
  EXPECT_EQ(p.options.command_line, "");
  EXPECT_FALSE(p.options.elevated);
  EXPECT_EQ(p.options.desk, DemoDesk::kApplication);
  EXPECT_TRUE(p.options.tour.empty());
  // Compared with the function and not with a fixed path, because the folder depends on the
  // environment the test runs in.
  EXPECT_EQ(p.options.records_folder, DefaultRecordsFolder());
}

// The records go to a folder of the user's own, never to one that every user
// of the machine shares; --records is taken as an absolute path.
TEST(DemoOptions, RecordsFolderIsTheUsersOwn) {
  const char* saved_state = std::getenv("XDG_STATE_HOME");
  const char* saved_home = std::getenv("HOME");
  // Copied before the first setenv, which may overwrite or free the text that getenv pointed to.
  // After that the two pointers serve only to tell whether the variable was set.
  const std::string state = saved_state ? saved_state : "";
  const std::string home = saved_home ? saved_home : "";
  // Only an absolute XDG_STATE_HOME counts. Unset, empty and relative values all fall back to
  // .local/state below HOME, so "relative/state" leaves no trace in the expected folder.
  const struct {
    const char* state;  // nullptr: unset
    const char* home;
    const char* folder;
  } cases[] = {
      {"/s/state", "/h/user", "/s/state/kxdemo/records"},
      {nullptr, "/h/user", "/h/user/.local/state/kxdemo/records"},
      {"", "/h/user", "/h/user/.local/state/kxdemo/records"},
      {"relative/state", "/h/user", "/h/user/.local/state/kxdemo/records"},
  };
  for (const auto& c : cases) {
    if (c.state)
      setenv("XDG_STATE_HOME", c.state, 1);
    else
      unsetenv("XDG_STATE_HOME");
    setenv("HOME", c.home, 1);
    EXPECT_EQ(DefaultRecordsFolder(), c.folder) << (c.state ? c.state : "(unset)");
    // The default has to follow the environment at the time of each parse; a folder worked out
    // once and kept would fail from the second row on.
    EXPECT_EQ(Parse({}).options.records_folder, c.folder);
  }
  if (saved_state)
    setenv("XDG_STATE_HOME", state.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
  if (saved_home) setenv("HOME", home.c_str(), 1);
  const Parsed p = Parse({"--records=some/where/../records"});
  // The relative path is put below the current directory and "where/.." cancels out, which leaves
  // some/records.
  EXPECT_EQ(p.options.records_folder, (std::filesystem::current_path() / "some/records").string());
}

// Set MAC Address, Update Vexpod and Test Vexpod are in the service menu
// only: a tour of them without service mode says so and does not start,
// and the options that act only on them start service mode themselves.
TEST(DemoOptions, ServiceModeCommands) {
  // The message names just the command that needs service mode: of 101 and 110 only 110. --mac,
  // --vexpod and --admin beside such a tour bring "ST" with them, but --remote does not, so 107
  // with --remote=mute is still refused.
  const struct {
    std::vector<std::string> args;
    DemoStart start;
    const char* command_line;
    const char* errors;
  } cases[] = {
      {{"--tour=104"},
       DemoStart::kBadOption,
       "",
       "kxdemo: --tour: 104 (Set MAC Address) is in the menu only in service mode: add "
       "--service\n"},
      {{"--tour=101,110"},
       DemoStart::kBadOption,
       "",
       "kxdemo: --tour: 110 (Test Vexpod) is in the menu only in service mode: add --service\n"},
      {{"--tour=107", "--remote=mute"},
       DemoStart::kBadOption,
       "",
       "kxdemo: --tour: 107 (Test Remote) is in the menu only in service mode: add --service\n"},
      {{"--tour=104", "--service"}, DemoStart::kRun, "ST", ""},
      {{"--tour=101,102,103,105,106,111"}, DemoStart::kRun, "", ""},
      {{"--tour=104", "--mac=busy"}, DemoStart::kRun, "ST", ""},
      {{"--tour=104", "--admin"}, DemoStart::kRun, "ST", ""},
      {{"--tour=109", "--vexpod=noack"}, DemoStart::kRun, "ST", ""},
      {{"--mac=late"}, DemoStart::kRun, "ST", ""},
      {{"--remote=mute"}, DemoStart::kRun, "", ""},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.start, c.start) << c.args[0];
    EXPECT_EQ(p.errors, c.errors) << c.args[0];
    // In the refused rows command_line is only a filler, since the demo does not start with those
    // options.
    if (c.start == DemoStart::kRun) {
      EXPECT_EQ(p.options.command_line, c.command_line) << c.args[0];
    }
  }
}

TEST(DemoOptions, HelpIsNoError) {
  for (const char* help : {"--help", "-h"}) {
    // Help stands between a good option and an unknown one: it has to win over the mistake that
    // follows it, without a message about --bogus.
    Parsed p = Parse({"--desk=boot", help, "--bogus"});
    EXPECT_EQ(p.start, DemoStart::kHelp) << help;
    EXPECT_EQ(p.errors, "") << help;
  }
}

// A wrong argument names itself (and, for a choice, the choices) and the
// demo does not start.
TEST(DemoOptions, WrongArgumentsNameThemselves) {
  // Each argument is parsed alone, so the whole error text must be its one message. For --tour,
  // 100 and 112 lie just outside the range, the empty item in "101,,104" is an error and not
  // skipped, and the twenty-digit number, too large for 64 bits, is quoted as typed and not
  // wrapped round to some valid command.
  const struct {
    const char* arg;
    const char* message;
  } cases[] = {
      {"--bogus", "kxdemo: unknown option '--bogus' (kxdemo --help lists the options)\n"},
      {"desk=boot", "kxdemo: unknown option 'desk=boot' (kxdemo --help lists the options)\n"},
      {"--desk=xyz", "kxdemo: --desk: 'xyz' is not one of app|boot|none|stalls\n"},
      {"--desk=", "kxdemo: --desk needs a value: --desk=app|boot|none|stalls\n"},
      {"--desk", "kxdemo: --desk needs a value: --desk=app|boot|none|stalls\n"},
      {"--mac=", "kxdemo: --mac needs a value: --mac=ignore|late|badsum|silent|unsaved|busy\n"},
      {"--service=yes", "kxdemo: --service takes no value\n"},
      {"--tour=abc", "kxdemo: --tour: 'abc' is not a menu command (101 to 111; see --help)\n"},
      {"--tour=101,,104", "kxdemo: --tour: '' is not a menu command (101 to 111; see --help)\n"},
      {"--tour=100", "kxdemo: --tour: '100' is not a menu command (101 to 111; see --help)\n"},
      {"--tour=112", "kxdemo: --tour: '112' is not a menu command (101 to 111; see --help)\n"},
      {"--tour=99999999999999999999",
       "kxdemo: --tour: '99999999999999999999' is not a menu command (101 to 111; see --help)\n"},
      {"--tour=-101", "kxdemo: --tour: '-101' is not a menu command (101 to 111; see --help)\n"},
      {"--stick=wet", "kxdemo: --stick: 'wet' is not one of ok|protected|full|cut|none\n"},
      {"--vinculum=slow",
       "kxdemo: --vinculum: 'slow' is not one of ok|retry|refuse|forget|silent|drop|late\n"},
      {"--remote=boots", "kxdemo: --remote: 'boots' is not one of app|boot|none|mute|flawed\n"},
      {"--desks=4", "kxdemo: --desks: '4' is not one of 1|2|3\n"},
      {"--busy-desk=1", "kxdemo: --busy-desk takes no value\n"},
  };
  for (const auto& c : cases) {
    Parsed p = Parse({c.arg});
    EXPECT_EQ(p.start, DemoStart::kBadOption) << c.arg;
    EXPECT_EQ(p.errors, c.message) << c.arg;
  }
}

TEST(DemoOptions, UsageListsEveryOptionAndCommand) {
  std::ostringstream usage;
  PrintDemoUsage(usage);
  // The two spaces and the line end are part of the search, so a spelling that is merely the
  // beginning of a longer one does not count as listed.
  for (const auto& option : DemoOptionTable())
    EXPECT_NE(usage.str().find("  " + DemoOptionSpelling(option) + "\n"), std::string::npos)
        << option.name;
  for (const auto& command : DemoCommandTable())
    EXPECT_NE(usage.str().find(std::to_string(command.id)), std::string::npos);
  std::istringstream lines(usage.str());
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// ---- the README's tables

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  // Starts behind the row's opening bar. A cell is stored when its closing bar is reached, so `| a
  // \| b | c |` gives "a | b" and "c", and text after the last bar is dropped.
  for (size_t i = 1; i < row.size(); ++i) {
    // Markdown writes a bar inside a table cell as \|, which choices such as app|boot need. The
    // extra step over the bar keeps it from ending the cell.
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      // A blank cell is empty by now and the search finds nothing; starting at its size gives an
      // empty string, where substr would throw on npos.
      cells.push_back(cell.substr(cell.find_first_not_of(' ') == std::string::npos
                                      ? cell.size()
                                      : cell.find_first_not_of(' ')));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// The rows of the table under the README heading `heading` (its header and
// separator rows left out).
std::vector<std::vector<std::string>> ReadmeTable(const std::string& heading) {
  // A file that does not open or a heading that is not found gives no rows, which shows in the
  // callers' comparison of the row count.
  std::ifstream in(KX_README);
  std::vector<std::vector<std::string>> rows;
  bool under = false;
  int seen = 0;
  for (std::string line; std::getline(in, line);) {
    // The whole line must equal the heading, and the next line starting with # ends the section,
    // whatever its level.
    if (line.rfind("#", 0) == 0) under = line == heading;
    if (!under) continue;
    if (line.rfind("|", 0) != 0) {
      if (seen > 0) break;  // the first table under the heading has ended
      continue;
    }
    if (seen++ < 2) continue;
    rows.push_back(Cells(line));
  }
  return rows;
}

TEST(DemoReadme, OptionsTableIsTheDemosOwn) {
  const auto rows = ReadmeTable("### The demo's options");
  const auto& table = DemoOptionTable();
  // The sizes must agree before the loop, which uses one index for both. The column count is
  // asserted in the same way before a row's cells are read.
  ASSERT_EQ(rows.size(), table.size()) << "the README's options table and the demo's differ";
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string expected_option = "`" + DemoOptionSpelling(table[i]) + "`";
    ASSERT_EQ(rows[i].size(), 3u) << "row " << i;
    EXPECT_EQ(rows[i][0], expected_option) << "row " << i;
    EXPECT_EQ(rows[i][1], table[i].simulates) << "row " << i;
    EXPECT_EQ(rows[i][2], table[i].command) << "row " << i;
  }
}

TEST(DemoReadme, CommandsTableIsTheMenus) {
  const auto rows = ReadmeTable("### The menu commands");
  const auto& table = DemoCommandTable();
  ASSERT_EQ(rows.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 3u) << "row " << i;
    EXPECT_EQ(rows[i][0], std::to_string(table[i].id));
    EXPECT_EQ(rows[i][1], table[i].name);
    EXPECT_EQ(rows[i][2], table[i].service_only ? "service mode" : "always");
  }
}

// The demo's command table against the program's own two File menus: the
// same numbers and names, and "service mode" exactly for the commands that
// only the service menu ("MenuST") holds.
TEST(DemoCommands, MatchTheProgramsMenus) {
  // The resource file is read here as plain text, so its symbolic names need this map to become
  // numbers. A command added to the menus needs an entry too, or the lookup below stops the test.
  const std::map<std::string, UINT> ids = {{"IDM_UPDATE_CONSOLE", IDM_UPDATE_CONSOLE},
                                           {"IDM_VINCULUM_STICK", IDM_VINCULUM_STICK},
                                           {"IDM_VINCULUM_CABLE", IDM_VINCULUM_CABLE},
                                           {"IDM_SET_MAC_ADDRESS", IDM_SET_MAC_ADDRESS},
                                           {"IDM_UPDATE_REMOTE", IDM_UPDATE_REMOTE},
                                           {"IDM_UPDATE_RECEIVER", IDM_UPDATE_RECEIVER},
                                           {"IDM_TEST_REMOTE", IDM_TEST_REMOTE},
                                           {"IDM_TEST_RECEIVER", IDM_TEST_RECEIVER},
                                           {"IDM_UPDATE_VEXPOD", IDM_UPDATE_VEXPOD},
                                           {"IDM_TEST_VEXPOD", IDM_TEST_VEXPOD},
                                           {"IDM_EXIT", IDM_EXIT}};
  std::map<UINT, std::string> normal;   // "Menu"
  std::map<UINT, std::string> service;  // "MenuST"
  std::map<UINT, std::string>* menu = nullptr;
  std::ifstream in(KX_RC);
  ASSERT_TRUE(in) << KX_RC;
  for (std::string line; std::getline(in, line);) {
    if (line == "Menu MENU") menu = &normal;
    if (line == "MenuST MENU") menu = &service;
    // The opening quote is part of the search, so separators, which have no text, are passed over.
    // Items ahead of the first of the two menu headers are ignored as well.
    const size_t item = line.find("MENUITEM \"");
    if (menu == nullptr || item == std::string::npos) continue;
    // The searched text is 10 characters long with its quote, so this is the first character of
    // the item's name.
    const size_t open = item + 10;
    const size_t close = line.find('"', open);
    std::string name;
    // In a Windows menu text the ampersand marks the access key and is not part of the name.
    for (char c : line.substr(open, close - open))
      if (c != '&') name += c;
    // Everything after the comma and spaces up to the line end is taken as the identifier, so
    // anything behind it on the line makes the lookup fail.
    const std::string id_name = line.substr(line.find_first_not_of(", ", close + 1));
    ASSERT_TRUE(ids.count(id_name)) << line;
    (*menu)[ids.at(id_name)] = name;
  }
  // Checked before the loop because service[...] there adds an empty entry for a missing number.
  // Equal sizes and a matching name for each command leave no room for an extra item in the
  // service menu.
  ASSERT_EQ(service.size(), DemoCommandTable().size());
  for (const auto& command : DemoCommandTable()) {
    EXPECT_EQ(service[command.id], command.name) << command.id;
    EXPECT_EQ(normal.count(command.id) == 0, command.service_only) << command.id;
  }
}

}  // namespace
