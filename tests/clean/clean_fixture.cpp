/*
 * Gives the kxclean tests a drive C to fill, a run of the tool and a view of what is left
 * afterwards. The file helpers all go through HostFile, so tests name files relative to drive C
 * with forward slashes. RunClean is called inside the test process, which lets its standard output
 * be captured and compared whole with kExpectedOutput.
 */
#include "tests/clean/clean_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "clean/clean_main_sequence.h"

const char* const kUsbKeys[6] = {
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_045b&Pid_0025",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_ffff&Pid_0001",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1d2b&Pid_0001",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1d2b&Pid_0002",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1d2b&Pid_0003",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1d2b&Pid_0004",
};
const char kExpectedOutput[] = "Cleaning KX registry keys...\nDeleting KX files...\n";

// pc_ is declared before drive_c_ and so is built first, as MapDrive needs it.
CleanFixture::CleanFixture() : drive_c_(pc_.MapDrive('C')) {
  std::filesystem::create_directories(HostFile("Windows/Inf"));
  std::filesystem::create_directories(HostFile("Windows/System32/Drivers"));
}

std::string CleanFixture::HostFile(const std::string& relative) const {
  return drive_c_ + "/" + relative;
}

void CleanFixture::WriteFile(const std::string& relative, const std::string& bytes) const {
  std::ofstream out(HostFile(relative), std::ios::binary);
  out << bytes;
  // ASSERT_TRUE leaves only this helper: after a failed write the test is marked failed, but its
  // body goes on.
  ASSERT_TRUE(out.good()) << relative;
}

bool CleanFixture::FileExists(const std::string& relative) const {
  return std::filesystem::exists(HostFile(relative));
}

std::vector<std::string> CleanFixture::FolderEntries(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(HostFile(relative))) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so tests can compare whole lists only after sorting.
  std::sort(names.begin(), names.end());
  return names;
}

void CleanFixture::RunCleanAndCheckOutput() {
  testing::internal::CaptureStdout();
  const int code = RunClean();
  // The capture ends before the checks, or their failure messages would land in the captured text.
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(output, kExpectedOutput);
}

std::vector<std::string> CleanFixture::DeleteCalls() const {
  std::vector<std::string> calls;
  for (const auto& call : kxp::RegistryDeleteLog()) {
    calls.push_back(call.path + " -> " + std::to_string(call.result));
  }
  return calls;
}
