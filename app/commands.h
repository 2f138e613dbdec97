// Every procedure and reset hook that the command table names, declared in
// the folder of its subsystem; the table and the dispatch include this.
#pragma once

#include "console/language_packs.h"
#include "console/update_console.h"
#include "console/vinculum_update.h"
#include "kxlink/live_tests.h"
#include "kxlink/update_commands.h"
#include "kxlink/vexpod_test.h"
#include "kxlink/vexpod_update.h"
#include "mac/mac_address.h"

// Exit (111): posts a close to the main window; its default processing
// destroys it.
void ExitCommand();
