// The program's entry (WinMain), its main window's procedure and the
// command line.
#pragma once

#include "platform/win.h"

// Reads the command line: service mode and the initial language list.
void ParseCommandLine(const char* command_line);

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
