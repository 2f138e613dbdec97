// The simulated desk attached to the demo PC, with the Remote and the
// Receiver on its KX-LINK bus.
#pragma once

#include <string>

#include "platform/pc.h"

#include <string>

enum class DemoDesk { kApplication, kBootMode, kNone };

// How a peripheral sits on the desk's bus: running its firmware, in boot
// mode (jumpers set), absent, running its firmware but falling silent in the
// middle of an update (or after 20 answers of a live test), or running its
// firmware with flawed key events and levels in the live tests.
enum class DemoPeripheral { kApplication, kBootMode, kNone, kMute, kFlawed };

struct DemoBus {
  DemoPeripheral remote = DemoPeripheral::kApplication;
  DemoPeripheral receiver = DemoPeripheral::kApplication;
};

// Reads "app", "boot", "none", "mute" or "flawed"; false for anything else.
bool ParseDemoPeripheral(const std::string& text, DemoPeripheral* peripheral);

// How the desk's MAC service misbehaves (--mac=...): "" none, "ignore" (it
// ignores the address set), "late" (reports come 150 ms late), "badsum"
// (reports with a wrong checksum), "silent" (no reports), "unsaved" (the
// PC cannot write kx.ini). False for an unknown name.
bool KnownMacFault(const std::string& fault);

void AttachDemoDesk(kxp::Pc& pc, DemoDesk desk, const DemoBus& bus = DemoBus(),
                    const std::string& mac_fault = "");
