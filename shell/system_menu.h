// The window's system menu gets four items of the program's own: copy the
// screen's text, open the records folder, show the service history, About. Their numbers keep the low
// four bits clear and stay below the system's own (0xF000 and up).
#pragma once

#include "platform/win.h"

constexpr UINT kSysCopyScreenText = 0x1010;
constexpr UINT kSysOpenRecordsFolder = 0x1020;
constexpr UINT kSysAbout = 0x1030;
constexpr UINT kSysShowHistory = 0x1040;

// Appends a separator and the four items to the window's system menu.
void AddSystemMenuItems(HWND hwnd);

// Serves WM_SYSCOMMAND for the three items; false for every other command,
// which goes to DefWindowProcA.
bool OnSystemCommand(HWND hwnd, WPARAM command);

// Opens the per-machine folder (made when missing) in Explorer; a message
// box says so when it cannot be made or opened.
void OpenRecordsFolder(HWND hwnd);
// Opens the service history in Notepad; a box says when there is none yet
// or Notepad cannot be started.
void ShowServiceHistory(HWND hwnd);

// The main window's messages for the display scale, the copy key and the
// system menu's items: true when served (the window procedure returns 0),
// false for everything else.
bool ServeExtraMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
