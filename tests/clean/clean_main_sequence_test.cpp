// The whole run: keys, driver file and INF files together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry_control.h"
#include "tests/clean/clean_fixture.h"

namespace {

using CleanRunTest = CleanFixture;

TEST_F(CleanRunTest, RemovesKeysDriverAndMarkedFilesAndLeavesTheRest) {
  // Two levels are made below each identity because RegDeleteKeyA refuses a key that still has
  // subkeys: the tool has to remove Params, then Inst, then the identity itself.
  for (const char* key : kUsbKeys) kxp::CreateRegistryKey(std::string(key) + "\\Inst\\Params");
  // This path starts with the whole of kUsbKeys[4] and adds one digit, so a tool that matched keys
  // by prefix would remove it too.
  const std::string keep = "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1d2b&Pid_00031\\Inst";
  kxp::CreateRegistryKey(keep);
  WriteFile("Windows/System32/Drivers/VaDiz.sys", "driver");
  WriteFile("Windows/Inf/oem12.inf", "Kx-Glow");
  WriteFile("Windows/Inf/oem12.pnf", "p");
  WriteFile("Windows/Inf/oem13.inf", "Other");

  RunCleanAndCheckOutput();

  for (const char* key : kUsbKeys) EXPECT_FALSE(kxp::RegistryKeyExists(key)) << key;
  EXPECT_TRUE(kxp::RegistryKeyExists(keep));
  EXPECT_FALSE(FileExists("Windows/System32/Drivers/VaDiz.sys"));
  EXPECT_EQ(FolderEntries("Windows/Inf"), std::vector<std::string>{"oem13.inf"});
  EXPECT_EQ(kxp::OpenRegistryHandles(), 0u);
}

TEST_F(CleanRunTest, OnAnEmptyPcItOnlyPrintsItsTwoLines) {
  RunCleanAndCheckOutput();
  // Looking for the six identities must not create them.
  EXPECT_TRUE(kxp::RegistryKeyPaths().empty());
}

TEST_F(CleanRunTest, ASecondRunFindsNothingLeftAndStillEndsWithZero) {
  kxp::CreateRegistryKey(std::string(kUsbKeys[0]) + "\\Inst");
  WriteFile("Windows/Inf/oem12.inf", "Kx-Glow");
  RunCleanAndCheckOutput();
  // The second run must print the same two lines and return 0 with nothing left to delete.
  RunCleanAndCheckOutput();
  EXPECT_FALSE(kxp::RegistryKeyExists(kUsbKeys[0]));
  EXPECT_FALSE(FileExists("Windows/Inf/oem12.inf"));
}

}  // namespace
