/*
 * Passes the arguments on and returns the result as exit code.
 */
#include "clean/command_line.h"

int main(int argc, char** argv) {
  return RunCleanCommand(argc, argv);
}
