// Prints the next-step table of the program's failures as the technician
// guide's "When a command fails" carries it, so that the guide is remade
// from the program's own table after a change of it:
//   build/dev/kxadvice   (paste its output into docs/technician_guide.txt)
#include <cstdio>

#include "shell/failure_advice.h"

int main() {
  static char table[65536];
  const size_t length = FormatFailureAdviceTable(table, sizeof table);
  std::fwrite(table, 1, length, stdout);
  return 0;
}
