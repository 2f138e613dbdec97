// A fresh PC for each kxclean test: drive C with C:\Windows\Inf and the
// drivers folder, an empty registry, and helpers to build keys and files and
// to run the tool with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/registry_control.h"

// The six identities, in the order the tool removes them.
extern const char* const kUsbKeys[6];
extern const char kExpectedOutput[];

class CleanFixture : public ::testing::Test {
 protected:
  CleanFixture();

  // Host paths below drive C ("Windows/Inf/oem12.inf").
  std::string HostFile(const std::string& relative) const;
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  bool FileExists(const std::string& relative) const;
  // File names in a folder of drive C, sorted.
  std::vector<std::string> FolderEntries(const std::string& relative) const;

  // Runs the whole tool and checks what every run must show: the two lines
  // on standard output and exit code 0.
  void RunCleanAndCheckOutput();

  // RegDeleteKeyA calls so far, as "path -> result" lines.
  std::vector<std::string> DeleteCalls() const;

  // Technicians run kxclean as administrator: it deletes files in
  // C:\Windows\Inf and C:\Windows\System32\Drivers, which Windows refuses
  // to a standard user.
  static kxp::PcOptions AsAdministrator() {
    kxp::PcOptions options;
    options.elevated = true;
    return options;
  }
  kxp::Pc pc_{AsAdministrator()};
  std::string drive_c_;
};
