// The demo's scripted tour, for a run without a terminal: every command
// given, each prompt answered as a technician at the bench would (ENTER
// where ENTER is asked, the first desk not in use from a desk list, 1 for a
// RemoteID, the stick's drive letter), every dialog with OK, every box with
// ENTER; then Exit. What the screen shows is printed as it changes. With
// `close_while_programming`, another program asks the window to close once
// the first update has begun to program.
#pragma once

#include <vector>

#include "platform/pc.h"

// How a tour ended: the program ended, or it showed a screen the tour could
// not answer (named with its last lines) and was stopped.
enum class TourEnd { kProgramEnded, kUnanswered };

// Seconds of a screen that asks for nothing the tour knows before the tour
// gives up on it.
constexpr double kTourUnansweredSeconds = 30;

TourEnd Tour(kxp::Pc& pc, std::vector<UINT> commands, bool close_while_programming = false);
