// Program entry, the main window, command dispatch and FatalError.
#pragma once

#include "platform/win.h"

extern const char kProductName[];  // "ZANTIKO"
extern bool g_service_mode;
extern HWND g_main_window;
extern HINSTANCE g_instance;

// Language list (0 CASTELLANO, 1 ENGLISH, 2 FRANCAIS, 3 GERMAN), set from the
// command line and changed by the language dialog.
extern int g_language_list[4];
extern int g_language_count;

// Reads the command line: service mode and the initial language list.
void ParseCommandLine(const char* command_line);
// No window, no instance, normal mode, the default language list.
void ResetMainWindowState();

[[noreturn]] void FatalError(const char* message);

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Command procedures that later parts provide; until then they return at once.
void UpdateConsoleCommand();
void VinculumStickUpdate();
void VinculumCableUpdate();
// No resend seen by the Vinculum update (console/vinculum_update.cpp).
void ResetVinculumState();
void MacAddressCommand();
void UpdateRemoteCommand();
void UpdateReceiverCommand();
void TestRemoteCommand();
void TestReceiverCommand();
void UpdateVexpodCommand();
void TestVexpodCommand();
