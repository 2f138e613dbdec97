// The window's system-menu items in the terminal demo: keys in the File menu
// line that pick them, and what they did, for the demo's status line (the
// screen's text written to a file, the records folder's place on this host).
#pragma once

#include <optional>
#include <string>

#include "platform/pc.h"

// " System: c)Copy screen text  r)Open records folder  a)About Kxsfupdt".
std::string WindowItemsLine();

// Picks the item of the key; false when the key names none. Copy screen
// text goes as its accelerator Ctrl+Insert, with Ctrl left down: `held_key`
// names the key to release once the program has had time to see it (0 for
// none).
bool PickWindowItem(kxp::Pc& pc, char key, int* held_key);

// What the last picked item did, once it has done it: "Screen text copied to
// <file>" (UTF-8, written to `out_folder`, beside the copied failure records,
// so that it outlives the PC's folder), "Records folder: <out_folder> (the
// copies of <the program's folder>)".
// nullopt while nothing new has happened.
std::optional<std::string> WindowItemNews(kxp::Pc& pc, const std::string& out_folder);
