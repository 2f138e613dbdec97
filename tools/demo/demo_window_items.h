// The window's system-menu items in the terminal demo: keys in the File menu
// line that pick them, and what they did, for the demo's status line (the
// screen's text written to a file, the records folder's place on this host).
#pragma once

#include <optional>
#include <string>

#include "platform/pc.h"

// " System: c)Copy screen text  r)Open records folder  a)About Kxsfupdt".
std::string WindowItemsLine();

// Picks the item of the key; false when the key names none.
bool PickWindowItem(kxp::Pc& pc, char key);

// What the last picked item did, once it has done it: "Screen text copied to
// <file>" (UTF-8, written next to the PC's drives), "Records folder: <host
// folder>". nullopt while nothing new has happened.
std::optional<std::string> WindowItemNews(kxp::Pc& pc);
