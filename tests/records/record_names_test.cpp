// Which files in the records' folder are the program's own records.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "resources/command_ids.h"
#include "shell/failure_record.h"
#include "shell/record_names.h"

namespace {

// One row of the table. The name is also printed when the check fails and becomes part of the
// test's own name.
struct OwnNameCase {
  const char* name;
  bool own;
};

class RecordNameFormTest : public ::testing::TestWithParam<OwnNameCase> {};

TEST_P(RecordNameFormTest, IsOwnOnlyInTheExactForm) {
  EXPECT_EQ(IsOwnRecordName(GetParam().name), GetParam().own) << GetParam().name;
}

// Rejected rows change a detail of an accepted name. The repeat suffix runs from -2 to -9, so -1
// and -10 fail; month 13 and hour 24 are out of range; the extension must be lower case and end
// the name.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordNameFormTest,
    ::testing::Values(OwnNameCase{"2026-12-16_14-03-22_update-console.log", true},
                      OwnNameCase{"2026-12-16_14-03-22_update-console-2.log", true},
                      OwnNameCase{"2026-12-16_14-03-22_update-console-9.log", true},
                      OwnNameCase{"2026-12-16_14-03-22_start.log", true},
                      OwnNameCase{"2024-01-01_00-00-00_test-vexpod.log", true},
                      OwnNameCase{"2025-01-01_00-00-00_update-console - Copy.log", false},
                      OwnNameCase{"2026-12-16_14-03-22_update-console-1.log", false},
                      OwnNameCase{"2026-12-16_14-03-22_update-console-10.log", false},
                      OwnNameCase{"2026-12-16_14-03-22_update-consoles.log", false},
                      OwnNameCase{"2026-12-16_14-03-22_update-console.LOG", false},
                      OwnNameCase{"2026-12-16_14-03-22_update-console.log.txt", false},
                      OwnNameCase{"2026-12-16_14-03-22_my-notes.log", false},
                      OwnNameCase{"2026-13-16_14-03-22_update-console.log", false},
                      OwnNameCase{"2026-12-16_24-03-22_update-console.log", false},
                      OwnNameCase{"2026-12-16 14-03-22_update-console.log", false},
                      OwnNameCase{"26-12-16_14-03-22_update-console.log", false},
                      OwnNameCase{"2026-12-16_14-03-22_.log", false}, OwnNameCase{"", false}),
    [](const auto& info) {
      std::string name;
      // std::isalnum is undefined for negative values, so the character goes through unsigned char
      // first.
      for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      // The index keeps the test names unique. Rows 0 and 14 differ only in a hyphen and a space
      // after the date, and both turn into the same letters and underscores.
      return "N" + std::to_string(info.index) + "_" + name;
    });

// Every name the program gives a record is its own.
TEST(OwnRecordNamesTest, EveryCommandsRecordIsOwn) {
  SYSTEMTIME time = {};
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 16;
  time.wHour = 14;
  // A single digit, so the name passes only if the minute is padded to 03.
  time.wMinute = 3;
  time.wSecond = 22;
  // The range starts at 0 and runs one past IDM_EXIT, so numbers at and beyond the ends must give
  // an own name too.
  for (unsigned command = 0; command <= IDM_EXIT + 1; ++command) {
    char name[MAX_PATH];
    FailureRecordName(name, sizeof name, time, CommandRecordName(command));
    EXPECT_TRUE(IsOwnRecordName(name)) << name;
  }
}

}  // namespace
