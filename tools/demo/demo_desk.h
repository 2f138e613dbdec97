// The simulated desk attached to the demo PC, with the Remote and the
// Receiver on its KX-LINK bus.
#pragma once

#include <string>

#include "platform/pc.h"

enum class DemoDesk { kApplication, kBootMode, kNone };

// How a peripheral sits on the desk's bus: running its firmware, in boot
// mode (jumpers set), absent, or running its firmware but falling silent
// in the middle of an update.
enum class DemoPeripheral { kApplication, kBootMode, kNone, kMute };

struct DemoBus {
  DemoPeripheral remote = DemoPeripheral::kApplication;
  DemoPeripheral receiver = DemoPeripheral::kApplication;
};

// Reads "app", "boot", "none" or "mute"; false for anything else.
bool ParseDemoPeripheral(const std::string& text, DemoPeripheral* peripheral);

void AttachDemoDesk(kxp::Pc& pc, DemoDesk desk, const DemoBus& bus = DemoBus());
