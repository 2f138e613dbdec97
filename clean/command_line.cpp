/*
 * Chooses between cleaning, help and usage by argument count first and spelling second, so that a
 * mistyped option never starts a removal.
 */
#include "clean/command_line.h"

#include <cstdio>
#include <cstring>

#include "clean/clean_main_sequence.h"

namespace {

const char* const kHelpArguments[] = {"--help", "-h", "/?"};

const char kUsage[] = "Usage: kxclean [--help | -h | /?]\n";

// Repeats the keys, driver path and INF marker that the clean-up code holds in its own constants;
// change both together.
const char kHelp[] =
    "Usage: kxclean [--help | -h | /?]\n"
    "\n"
    "Without an argument, kxclean removes the ZANTIKO desk's USB driver from this PC:\n"
    "  - the registry keys under HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\n"
    "    for Vid_045b&Pid_0025, Vid_ffff&Pid_0001 and Vid_1d2b&Pid_0001 to Pid_0004;\n"
    "  - the driver file C:\\Windows\\System32\\Drivers\\VaDiz.sys;\n"
    "  - the driver's INF files in C:\\Windows\\Inf (those marked Kx-Glow) and their\n"
    "    PNF twins.\n"
    "It removes only what the account running it may remove: start it from an\n"
    "elevated prompt (Run as administrator) to remove everything.\n"
    "\n"
    "  --help, -h, /?   show this text and remove nothing.\n";

bool IsHelpArgument(const char* argument) {
  for (const char* help : kHelpArguments) {
    // The match is exact and case-sensitive: "-H" gets the usage, not the help.
    if (strcmp(argument, help) == 0) return true;
  }
  return false;
}

}  // namespace

int RunCleanCommand(int argc, char** argv) {
  // Also takes an argc of 0, so argv[1] is read only when it exists.
  if (argc <= 1) return RunClean();
  if (argc == 2 && IsHelpArgument(argv[1])) {
    fputs(kHelp, stdout);
    fflush(stdout);
    return 0;
  }
  fputs(kUsage, stderr);
  fflush(stderr);
  return kCleanUsageExitCode;
}
