// The per-machine folder below the common application data folder.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "shell/machine_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(MachineFolderTest, IsCreatedBelowProgramDataAndFoundAgain) {
  kxp::Pc pc;
  char path[MAX_PATH];
  ASSERT_TRUE(MachineFolder(path, sizeof path));
  EXPECT_STREQ(path, "C:\\ProgramData\\Kxsfupdt");
  EXPECT_TRUE(fs::is_directory(pc.HostPathOf("C:\\ProgramData\\Kxsfupdt")));
  // A second call finds the folder it made.
  ASSERT_TRUE(MachineFolder(path, sizeof path));
  EXPECT_STREQ(path, "C:\\ProgramData\\Kxsfupdt");
}

TEST(MachineFolderTest, ABufferTooSmallGivesAnEmptyPath) {
  kxp::Pc pc;
  char path[23];  // "C:\ProgramData\Kxsfupdt" needs 24 with its NUL
  EXPECT_FALSE(MachineFolder(path, sizeof path));
  EXPECT_STREQ(path, "");
  char exact[24];
  EXPECT_TRUE(MachineFolder(exact, sizeof exact));
}

TEST(MachineFolderTest, FailsWhenTheFolderCannotBeMade) {
  kxp::Pc pc;
  pc.Fail({"CreateDirectoryA", "Kxsfupdt", 0, -1, ERROR_ACCESS_DENIED});
  char path[MAX_PATH];
  EXPECT_FALSE(MachineFolder(path, sizeof path));
  EXPECT_STREQ(path, "");
}

TEST(MachineFolderTest, FailsWhenTheCommonFolderIsUnknown) {
  kxp::Pc pc;
  pc.Fail({"SHGetFolderPathA", "", 0, -1, ERROR_GEN_FAILURE});
  char path[MAX_PATH];
  EXPECT_FALSE(MachineFolder(path, sizeof path));
  EXPECT_STREQ(path, "");
}

// Made so that every standard user of the PC may change what is in it:
// full control for the system and the administrators, modify rights for
// Users, inherited by every file and folder made below.
TEST(MachineFolderTest, IsMadeWritableForEveryUser) {
  kxp::Pc pc;
  char path[MAX_PATH];
  ASSERT_TRUE(MachineFolder(path, sizeof path));
  EXPECT_EQ(pc.FolderSecurity("C:\\ProgramData\\Kxsfupdt"),
            "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)");
}

TEST(MachineFolderTest, WithoutADescriptorTheFolderIsStillMade) {
  kxp::Pc pc;
  pc.Fail(
      {"ConvertStringSecurityDescriptorToSecurityDescriptorA", "", 0, -1, ERROR_NOT_ENOUGH_MEMORY});
  char path[MAX_PATH];
  ASSERT_TRUE(MachineFolder(path, sizeof path));
  EXPECT_TRUE(fs::is_directory(pc.HostPathOf("C:\\ProgramData\\Kxsfupdt")));
  EXPECT_EQ(pc.FolderSecurity("C:\\ProgramData\\Kxsfupdt"), "");
}

}  // namespace
