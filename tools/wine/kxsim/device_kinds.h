// The kinds of device kxsim can serve, chosen on its command line.
#pragma once

#include <memory>
#include <string>

#include "devices/device.h"

// nullptr for an unknown kind.
std::shared_ptr<kxdev::Device> MakeDevice(const std::string& kind);
// The kinds, for the usage text.
const char* DeviceKinds();
