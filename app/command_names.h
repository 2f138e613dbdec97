// What the File menu's commands are called, as data only: the header lines
// that open a command's part of the traffic log, the menu names and the
// failure records' names. kxlog and the demo read them here without linking
// a command procedure; the command table is built from the same constants.
#pragma once

#include <cstddef>

#include "resources/command_ids.h"

// The header lines a command writes into the traffic log (and, for Update
// Console and the Vinculum by cable, on the screen) when it begins.
inline constexpr char kUserUpdateHeader[] = "-----User Update-----\n";
inline constexpr char kBootUpdateHeader[] = "-----Boot Update-----\n";
inline constexpr char kVinculumUpdateHeader[] = "-----Vinculum Update-----\n";
inline constexpr char kRemoteUpdateHeader[] = "-----Remote Update-----\n";
inline constexpr char kReceiverUpdateHeader[] = "-----Receiver Update-----\n";
inline constexpr char kVexpodUpdateHeader[] = "-----Vexpod Update-----\n";
inline constexpr char kRemoteTestHeader[] = "-----Remote Test-----\n";
inline constexpr char kReceiverTestHeader[] = "-----Receiver Test-----\n";
inline constexpr char kVexpodTestHeader[] = "-----Vexpod Test-----\n";

// ---- the File menu, one row per command
// Each row names, in this order: the menu number (resources/command_ids.h),
// the menu text as resources/Kxsfupdt.rc writes it, the failure records'
// name (nullptr: a command that keeps no record and has no common ending),
// the traffic-log header (nullptr: none), whether the command is in the
// service menu only, how its session with the desk runs (SessionKind in
// app/command_table.h), its procedure, its hook in the program-wide reset
// (nullptr: none), and the embedded images it sends, by the names About
// Kxsfupdt lists them under (", " between two), for the service history.
//
// The procedures and hooks stand here by name only: app/command_table.cpp
// builds the one command table from these rows, while the failure records'
// names, kxlog and the demo take the texts of the same rows and link none
// of the procedures. Adding a command is one row here and its procedure.
#define KX_FILE_MENU_COMMANDS(ROW)                                                              \
  ROW(IDM_UPDATE_CONSOLE, "Update &Console", "update-console", kUserUpdateHeader, false,        \
      kUpdateConsoleLadders, UpdateConsoleCommand, ResetLanguagePackState, "Console")           \
  ROW(IDM_VINCULUM_STICK, "Update Vinculum by USB-Stick", "vinculum-stick", nullptr, false,     \
      kNoLink, VinculumStickUpdate, nullptr, "Vinculum file")                                   \
  ROW(IDM_VINCULUM_CABLE, "Update Vinculum by cable", "vinculum-cable", kVinculumUpdateHeader,  \
      false, kDeskUpdate, VinculumCableUpdate, ResetVinculumState, "Vinculum ROM")              \
  ROW(IDM_SET_MAC_ADDRESS, "Set &MAC Address", "set-mac-address", nullptr, true, kMacDialog,    \
      MacAddressCommand, ResetMacState, "")                                                     \
  ROW(IDM_UPDATE_REMOTE, "Update Remote", "update-remote", kRemoteUpdateHeader, false, kBridge, \
      UpdateRemoteCommand, nullptr, "Remote")                                                   \
  ROW(IDM_UPDATE_RECEIVER, "Update Receiver", "update-receiver", kReceiverUpdateHeader, false,  \
      kBridge, UpdateReceiverCommand, nullptr, "Receiver")                                      \
  ROW(IDM_TEST_REMOTE, "Test Remote", "test-remote", kRemoteTestHeader, true, kBridge,          \
      TestRemoteCommand, nullptr, "")                                                           \
  ROW(IDM_TEST_RECEIVER, "Test Receiver", "test-receiver", kReceiverTestHeader, true, kBridge,  \
      TestReceiverCommand, nullptr, "")                                                         \
  ROW(IDM_UPDATE_VEXPOD, "Update Vexpod", "update-vexpod", kVexpodUpdateHeader, true, kBridge,  \
      UpdateVexpodCommand, nullptr, "Vexpod boot record, Vexpod")                               \
  ROW(IDM_TEST_VEXPOD, "Test Vexpod", "test-vexpod", kVexpodTestHeader, true, kBridge,          \
      TestVexpodCommand, ResetVexpodTestState, "")                                              \
  ROW(IDM_EXIT, "E&xit", nullptr, nullptr, false, kNoLink, ExitCommand, nullptr, "")

// The command's name as the File menu shows it: the menu text without the
// '&' that marks its key ("Update &Console" is "Update Console").
inline void MenuNameOf(const char* menu_text, char* out, size_t size) {
  if (size == 0) return;
  size_t n = 0;
  for (const char* c = menu_text; *c != 0 && n + 1 < size; ++c)
    if (*c != '&') out[n++] = *c;
  out[n] = 0;
}
