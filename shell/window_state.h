// The program's one window and its mode, as the terminal, the prompts, the
// clock and the boxes of every part use them.
#pragma once

#include "platform/win.h"

// Fixed at start by the command line: the service menu and title, and one
// more identity in the desk's searches.
extern bool g_service_mode;
extern HWND g_main_window;
extern HINSTANCE g_instance;

// No window, no instance, normal mode.
void ResetWindowState();
