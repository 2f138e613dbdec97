// kxlog: reads a traffic log of Kxsfupdt (TEMP\log.txt, or a failure record
// from the program's folder) and prints it as a protocol transcript.
//   kxlog [--summary] [<file> | --latest]     kxlog --help | --version
// Exit code 0 when the log reads cleanly, 1 when it shows anomalies, 2 when
// there is nothing to read (see kxlog/command_line.cpp).
#include "kxlog/kxlog_command.h"

int main(int argc, char** argv) {
  return KxlogMain(argc, argv);
}
