#include "clean/clean_main_sequence.h"

int main() {
  return RunClean();
}
