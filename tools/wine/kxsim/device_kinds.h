// The kinds of device kxsim can serve, chosen on its command line.
#pragma once

#include <memory>
#include <string>

#include "devices/device.h"

// nullptr for an unknown kind. The instance names the files a device keeps
// where several of one kind are served.
std::shared_ptr<kxdev::Device> MakeDevice(const std::string& kind, const std::string& instance);
// The kinds, for the usage text.
const char* DeviceKinds();
