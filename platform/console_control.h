// The stand-in's console as tests set it up: how many processes share the
// program's console (1 when the program was started by a double-click or by
// a file dropped on it in Explorer, and its console is its own; 2 or more
// when it was started from a command prompt), and what the operator types.
#pragma once

#include <string>

namespace kxp {

// Every PC starts with a console shared with the command prompt (2),
// standard output on it, and nothing typed.
void ResetConsole();
void SetConsoleProcessCount(unsigned count);
// Standard output sent to a file or a pipe (kxlog ... > out.txt): its
// handle is no console's.
void RedirectStandardOutput(bool redirected);
// Keys typed at the console, read by ReadConsoleA. With nothing typed, a
// read fails as on a console that was closed (a real one would block).
void TypeAtConsole(const std::string& text);
// What was typed and not read yet; how many reads the program made.
std::string ConsoleTypedLeft();
int ConsoleReads();

}  // namespace kxp
