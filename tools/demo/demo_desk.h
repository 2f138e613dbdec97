// The simulated desk attached to the demo PC.
#pragma once

#include "platform/pc.h"

#include <string>

enum class DemoDesk { kApplication, kBootMode, kNone };

// How the desk's MAC service misbehaves (--mac=...): "" none, "ignore" (it
// ignores the address set), "late" (reports come 150 ms late), "badsum"
// (reports with a wrong checksum), "silent" (no reports), "unsaved" (the
// PC cannot write kx.ini). False for an unknown name.
bool KnownMacFault(const std::string& fault);

void AttachDemoDesk(kxp::Pc& pc, DemoDesk desk, const std::string& mac_fault = "");
