// The dispatch of the File menu's commands by the command table: the failure
// record, the command's whole session with the desk, the common ending.
#pragma once

// The menu command `id` as the window procedure runs it; any number the
// table does not hold does nothing.
void RunCommand(unsigned id);
// The command's session alone (open, header, procedure, the end of the bus
// use, disconnect), without its record and common ending: what a host test
// runs as a whole command on a PC without window.
void RunCommandSession(unsigned id);
// Clears the terminal and shows the operator instructions: at start and at
// the end of every command.
void ShowInstructions();
