// The one command table: every command of the File menu, with what the
// dispatch, the session, the program-wide reset and the failure records need
// of it. The rows themselves are KX_FILE_MENU_COMMANDS (app/command_names.h).
#pragma once

#include "app/command_names.h"

// How a command's session with the desk runs (app/command_dispatch.cpp).
enum class SessionKind {
  // No link: the procedure is the whole command.
  kNoLink,
  // The desk's own update over USB (the Vinculum by cable): the header on
  // the screen, the receive thread, the command ladder, the header in the
  // log, the procedure, the disconnect without "Disconnecting".
  kDeskUpdate,
  // Update Console: the receive thread is started, the procedure searches
  // along its own ladders and writes each part's header; the disconnect
  // without "Disconnecting".
  kUpdateConsoleLadders,
  // Set MAC Address: the MAC service's one-per-PC hold, the dialog's own
  // reader, the command ladder, the procedure, "Disconnecting".
  kMacDialog,
  // The bus behind the desk: the receive thread, the command ladder, the
  // header in the log, the procedure, the end of the bus use (BridgeEnd),
  // "Disconnecting".
  kBridge,
};

struct CommandRow {
  unsigned id;
  const char* menu_name;
  const char* record_name;  // nullptr: no failure record, no common ending
  const char* log_header;   // nullptr: none
  bool service_only;
  SessionKind session;
  void (*procedure)();
  void (*reset)();    // its part of ResetProgramState; nullptr: none
  const char* sends;  // the images it sends, as About Kxsfupdt names them
};

extern const CommandRow kCommandTable[];
extern const int kCommandCount;

// The row of a menu number; nullptr when the menu has no such command.
const CommandRow* FindCommand(unsigned id);
