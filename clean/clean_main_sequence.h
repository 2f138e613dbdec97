// The whole run of kxclean.
#pragma once

// Removes the driver's registry keys, the driver file and the marked INF
// files with their PNF twins, printing two progress lines. Every step is
// attempted whatever became of the others. Returns the exit code, always 0.
int RunClean();
