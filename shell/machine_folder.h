// The program's own folder for what outlives a run and belongs to the PC, not
// to one user: "Kxsfupdt" below the common application data folder
// (C:\ProgramData\Kxsfupdt on a current Windows). Unlike the Windows folder,
// a standard user can create files there. The program creates the folder so
// that every standard user of the PC can change what is in it.
#pragma once

#include <cstddef>

// Fills `path` with the folder's full path (no trailing backslash), creating
// the folder when it is missing. False when the common application data
// folder is unknown, the path does not fit, or the folder can neither be
// found nor made; `path` is then empty.
bool MachineFolder(char* path, size_t size);
