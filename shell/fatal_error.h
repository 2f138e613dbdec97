// The one way the program stops on an error it cannot go past.
#pragma once

// Disconnects, marks the command failed and keeps its record, shows the
// bilingual message in a box captioned "Error" over the main window and,
// once the box is closed, ends the process with exit code 1.
[[noreturn]] void FatalError(const char* message);
