// Commands whose procedures are still to come: they print nothing and return,
// so the common ending runs.
#include "shell/main_window.h"

void UpdateVexpodCommand() {}
void TestVexpodCommand() {}
