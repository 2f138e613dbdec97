// Program-wide state starts defined at every start of the program.
#pragma once

void ResetProgramState();
