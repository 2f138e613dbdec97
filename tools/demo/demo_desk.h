// The simulated desk attached to the demo PC.
#pragma once

#include "platform/pc.h"

enum class DemoDesk { kApplication, kBootMode, kNone };

void AttachDemoDesk(kxp::Pc& pc, DemoDesk desk);
