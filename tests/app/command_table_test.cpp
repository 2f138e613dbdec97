// The one command table and the places that name its commands: the .rc's two
// File menus, the failure records' names, kxlog's sections and the demo's
// command list must say what the table says, row by row.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "demo_options.h"
#include "kxlog/log_reader.h"
#include "platform/pc.h"
#include "platform/resources.h"
#include "shell/record_names.h"

namespace {

struct MenuEntry {
  unsigned id;
  std::string text;
  bool operator==(const MenuEntry& o) const { return id == o.id && text == o.text; }
};

void PrintTo(const MenuEntry& e, std::ostream* os) {
  *os << e.id << " \"" << e.text << '"';
}

// The commands of a menu's File popup in order, separators left out.
std::vector<MenuEntry> FileMenuOf(const char* name) {
  std::vector<MenuEntry> entries;
  const kxp::RcMenu* menu = kxp::FindMenuResource(name);
  if (menu == nullptr || menu->items.size() != 1) return entries;
  for (const kxp::RcMenuItem& item : menu->items[0].children)
    if (!item.separator) entries.push_back({item.id, item.text});
  return entries;
}

std::vector<MenuEntry> TableRows(bool service_menu) {
  std::vector<MenuEntry> entries;
  for (int i = 0; i < kCommandCount; ++i)
    if (service_menu || !kCommandTable[i].service_only)
      entries.push_back({kCommandTable[i].id, kCommandTable[i].menu_name});
  return entries;
}

TEST(CommandTable, EveryRowIsFoundByItsNumberAndNoOtherNumberIs) {
  std::set<unsigned> ids;
  for (int i = 0; i < kCommandCount; ++i) {
    const CommandRow& row = kCommandTable[i];
    EXPECT_TRUE(ids.insert(row.id).second) << row.id << " twice";
    EXPECT_EQ(FindCommand(row.id), &row) << row.id;
    ASSERT_NE(row.procedure, nullptr) << row.id;
    ASSERT_NE(row.menu_name, nullptr) << row.id;
    ASSERT_NE(row.sends, nullptr) << row.id;
  }
  EXPECT_EQ(ids, (std::set<unsigned>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111}));
  for (unsigned other : {0u, 100u, 112u, 0xFFFFu}) EXPECT_EQ(FindCommand(other), nullptr) << other;
}

// The session's header goes to the log of every command that reaches the
// bus or updates the desk over the cable; the one without a record is Exit.
TEST(CommandTable, SessionsThatWriteAHeaderHaveOne) {
  for (int i = 0; i < kCommandCount; ++i) {
    const CommandRow& row = kCommandTable[i];
    if (row.session == SessionKind::kBridge || row.session == SessionKind::kDeskUpdate) {
      EXPECT_NE(row.log_header, nullptr) << row.id;
    }
    EXPECT_EQ(row.record_name == nullptr, row.id == IDM_EXIT) << row.id;
  }
}

TEST(CommandTable, ResourceScriptMenusHoldTheRowsInOrder) {
  kxp::Pc pc;  // reads the program's own Kxsfupdt.rc
  EXPECT_EQ(FileMenuOf("MenuST"), TableRows(true));
  EXPECT_EQ(FileMenuOf("Menu"), TableRows(false));
}

TEST(CommandTable, FailureRecordsAreNamedByTheRows) {
  std::set<std::string> names;
  for (int i = 0; i < kCommandCount; ++i) {
    const CommandRow& row = kCommandTable[i];
    if (row.record_name == nullptr) {
      EXPECT_STREQ(CommandRecordName(row.id), "start") << row.id;
      continue;
    }
    EXPECT_STREQ(CommandRecordName(row.id), row.record_name) << row.id;
    EXPECT_TRUE(names.insert(row.record_name).second) << row.record_name << " twice";
    const std::string file = std::string("2027-01-03_21-30-00_") + row.record_name + ".log";
    EXPECT_TRUE(IsOwnRecordName(file.c_str())) << file;
  }
  EXPECT_FALSE(IsOwnRecordName("2027-01-03_21-30-00_exit.log"));
}

// kxlog opens a section for each header line, named by the text between
// its dashes, and names the command in its summary by the row's menu text
// (without its '&'), the header beside it.
TEST(CommandTable, KxlogReadsEveryRowsHeaderAsItsCommand) {
  for (int i = 0; i < kCommandCount; ++i) {
    const CommandRow& row = kCommandTable[i];
    if (row.log_header == nullptr) continue;
    const std::string header = row.log_header;
    ASSERT_GT(header.size(), 11u) << header;
    ASSERT_EQ(header.substr(0, 5), "-----") << header;
    ASSERT_EQ(header.substr(header.size() - 6), "-----\n") << header;
    const std::string name = header.substr(5, header.size() - 11);
    LogReading reading;
    const std::string log = header + "Connected\n";
    ReadTrafficLog(log.data(), log.size(), &reading);
    EXPECT_NE(reading.transcript.find("== " + name + " ==\n"), std::string::npos)
        << reading.transcript;
    std::string menu;
    for (const char* c = row.menu_name; *c != 0; ++c)
      if (*c != '&') menu += *c;
    EXPECT_NE(reading.summary.find("command: " + menu + " (" + name + ")\n"), std::string::npos)
        << reading.summary;
  }
}

TEST(CommandTable, DemoListsTheRows) {
  const std::vector<DemoCommandInfo>& demo = DemoCommandTable();
  ASSERT_EQ(demo.size(), static_cast<size_t>(kCommandCount));
  for (int i = 0; i < kCommandCount; ++i) {
    const CommandRow& row = kCommandTable[i];
    std::string menu_text;
    for (const char* c = row.menu_name; *c; ++c)
      if (*c != '&') menu_text += *c;
    EXPECT_EQ(demo[i].id, row.id) << i;
    EXPECT_EQ(demo[i].name, menu_text) << i;
    EXPECT_EQ(demo[i].service_only, row.service_only) << i;
  }
}

}  // namespace
