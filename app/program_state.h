// Program-wide state starts defined at every start of the program.
#pragma once

// The layers' resets (window, terminal, records, display, link, search,
// clock, keys, programming hold, taskbar, bridge), then every command row's
// own reset hook, then the work buffer.
void ResetProgramState();
