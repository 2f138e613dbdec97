// What kxclean does with its command line.
#pragma once

// Runs kxclean for the arguments it was started with (argv[0] is the
// program's name). No argument: the clean-up (RunClean). "--help", "-h" or
// "/?": the help on standard output, exit 0, nothing removed. Anything else:
// the usage on standard error, exit 2, nothing removed.
int RunCleanCommand(int argc, char** argv);

// Exit code of a command line kxclean does not understand.
constexpr int kCleanUsageExitCode = 2;
