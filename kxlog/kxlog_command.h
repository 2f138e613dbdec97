// kxlog's whole run: the command line, the newest failure record when no
// file is named, and the wait for ENTER when kxlog has a console of its own.
#pragma once

#include <cstddef>

int KxlogMain(int argc, char** argv);

// The newest of the program's own failure records in `folder` (by the time
// each was last written, not by name: a PC whose clock was set back names a
// new record older). False when the folder holds none.
bool NewestOwnRecord(const char* folder, char* path, size_t size);

// True when no other process shares kxlog's console and its output goes to
// that console: it was started by a double-click, or by a record dropped on
// it in Explorer, and its window closes as soon as it ends.
bool ConsoleIsOwn();
// Asks for ENTER and reads the console until it comes (or the console can
// no longer be read).
void WaitForEnter();
