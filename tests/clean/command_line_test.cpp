// kxclean's command line: help and unknown arguments touch nothing; no
// argument runs the clean-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clean/command_line.h"
#include "platform/registry_control.h"
#include "tests/clean/clean_fixture.h"

namespace {

struct ArgumentCase {
  std::vector<std::string> arguments;  // behind the program's name
  int exit_code;
  bool help_on_stdout;  // else the usage on stderr
};

// The three help words count only in exactly this spelling and only alone. "-H" differs by case
// and "--help=yes" by its tail, while a second argument, even another "--help", makes the line a
// usage error. An empty string still counts as an argument, so it does not start the clean-up.
const ArgumentCase kArgumentCases[] = {
    {{"--help"}, 0, true},
    {{"-h"}, 0, true},
    {{"/?"}, 0, true},
    {{"--HELP"}, kCleanUsageExitCode, false},
    {{"-H"}, kCleanUsageExitCode, false},
    {{"/h"}, kCleanUsageExitCode, false},
    {{"--help=yes"}, kCleanUsageExitCode, false},
    {{"-help"}, kCleanUsageExitCode, false},
    {{""}, kCleanUsageExitCode, false},
    {{"--force"}, kCleanUsageExitCode, false},
    {{"--help", "--help"}, kCleanUsageExitCode, false},
    {{"-h", "now"}, kCleanUsageExitCode, false},
};

class CleanCommandLineTest : public CleanFixture,
                             public ::testing::WithParamInterface<ArgumentCase> {
 protected:
  // Leaves something for each step of the clean-up: a key with subkeys, a key without, the driver
  // file, and a marked INF file with its twin. One test expects all of it to stay, the other all
  // of it to go.
  void Seed() {
    kxp::CreateRegistryKey(std::string(kUsbKeys[0]) + "\\Inst\\Params");
    kxp::CreateRegistryKey(kUsbKeys[3]);
    WriteFile("Windows/System32/Drivers/VaDiz.sys", "driver");
    WriteFile("Windows/Inf/oem12.inf", "Kx-Glow");
    WriteFile("Windows/Inf/oem12.pnf", "p");
  }

  // Takes the arguments by value because argv needs writable characters that live until the call
  // returns. The program's name is inserted before any pointer is taken, since an insertion
  // afterwards could move the strings and leave the pointers dangling.
  int Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "kxclean.exe");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // As for main, a null pointer ends argv but is not counted: "--help" alone gives a count of 2
    // and three entries.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunCleanCommand(static_cast<int>(arguments.size()), argv.data());
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
    return code;
  }

  std::string out_;
  std::string err_;
};

TEST_P(CleanCommandLineTest, AnArgumentTouchesNothing) {
  const ArgumentCase& c = GetParam();
  Seed();
  const auto keys_before = kxp::RegistryKeyPaths();

  EXPECT_EQ(Run(c.arguments), c.exit_code);

  EXPECT_EQ(kxp::RegistryKeyPaths(), keys_before);
  // An unchanged key list could also come from deletions that were tried and failed; an empty log
  // rules out the attempts as well.
  EXPECT_TRUE(kxp::RegistryDeleteLog().empty());
  EXPECT_TRUE(FileExists("Windows/System32/Drivers/VaDiz.sys"));
  EXPECT_EQ(FolderEntries("Windows/Inf"), (std::vector<std::string>{"oem12.inf", "oem12.pnf"}));
  EXPECT_EQ(out_.find("Cleaning"), std::string::npos);
  if (c.help_on_stdout) {
    EXPECT_TRUE(err_.empty()) << err_;
    // What it removes, and that removing everything needs an elevated prompt.
    for (const char* part :
         {"Vid_045b&Pid_0025", "VaDiz.sys", "C:\\Windows\\Inf", "Kx-Glow", "PNF", "elevated"}) {
      EXPECT_NE(out_.find(part), std::string::npos) << part;
    }
  } else {
    EXPECT_TRUE(out_.empty()) << out_;
    // rfind from position 0 can match only at the very start, so the result is 0 when the usage
    // comes first and npos otherwise.
    EXPECT_EQ(err_.rfind("Usage: kxclean", 0), 0u) << err_;
  }
}

INSTANTIATE_TEST_SUITE_P(Arguments, CleanCommandLineTest, ::testing::ValuesIn(kArgumentCases));

using CleanWithoutArgumentTest = CleanCommandLineTest;

// TEST_F supplies no parameter, so GetParam must not be called here; Seed and Run do without it.
TEST_F(CleanWithoutArgumentTest, NoArgumentRunsTheCleanUp) {
  Seed();
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(out_, kExpectedOutput);
  EXPECT_TRUE(err_.empty());
  EXPECT_FALSE(kxp::RegistryKeyExists(kUsbKeys[0]));
  EXPECT_FALSE(kxp::RegistryKeyExists(kUsbKeys[3]));
  EXPECT_FALSE(FileExists("Windows/System32/Drivers/VaDiz.sys"));
  EXPECT_TRUE(FolderEntries("Windows/Inf").empty());
}

}  // namespace
