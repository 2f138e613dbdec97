// Update Console (command 101).
#pragma once

// Composes the flash contents, searches the desk along its own ladders and
// updates it in application mode or through its boot program. The session
// around it (app/command_dispatch.cpp) starts the receive thread before and
// disconnects after.
void UpdateConsoleCommand();
