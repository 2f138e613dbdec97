// The demo's scripted tour, for a run without a terminal: every command
// given, each prompt answered with ENTER, every dialog with OK, every box
// with OK; then Exit. What the screen shows is printed as it changes. With
// `close_while_programming`, another program asks the window to close once
// the first update has begun to erase.
#pragma once

#include <vector>

#include "platform/pc.h"

void Tour(kxp::Pc& pc, std::vector<UINT> commands, bool close_while_programming = false);
