// The program's run inside the stand-in PC (used by pc.cpp and threads.cpp).
#pragma once

#include "platform/kernel.h"

namespace kxp {
void MarkProgramMainThread();
void BeginProgram();
void EndProgram(unsigned code);
unsigned ProgramExitCode();
// Waits for every thread that the program started (they unwind once the
// program has ended, at their next blocking call).
void JoinProgramThreads();
void CloseAllHandles();
// Threads that the program started (CreateThread) and that have not ended.
int RunningProgramThreads();
}  // namespace kxp
