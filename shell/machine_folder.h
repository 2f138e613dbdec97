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

// Fills `path` with the file `name` in the per-machine folder, as
// MachineFolder finds or makes it. False when the folder is unknown or the
// path does not fit; `path` is then empty.
bool MachineFilePath(const char* name, char* path, size_t size);

// Fills `path` with "<folder>\<name>". False when it does not fit; `path`
// is then empty.
bool FolderFilePath(char* path, size_t size, const char* folder, const char* name);

// Added to a box that says the folder refused the program: names the folder
// ("%s") and that the installer package, which runs elevated, gives every
// user of the PC the right to change it. Bilingual like the messages of
// shell/messages.h.
extern const char kMsgMachineFolderRepair[];
