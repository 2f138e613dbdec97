// The registry entries that make a device visible to SetupDiGetClassDevsA
// with DIGCF_PRESENT under Wine.
#pragma once

#include <cstdint>
#include <string>

struct DeviceEntry {
  uint16_t vendor = 0x1D2B;
  uint16_t product = 0x0003;
  std::string instance;  // "SIM0001"
  std::string key;       // name of the interface key of the class
  std::string path;      // filled by WriteDeviceEntries
};

// Writes the instance and interface keys; `linked` plugs the device at once.
bool WriteDeviceEntries(DeviceEntry* entry, bool linked);
// Plugs (Linked = 1) or unplugs (Linked = 0) the device for the next search.
bool SetLinked(const DeviceEntry& entry, bool linked);
void RemoveDeviceEntries(const DeviceEntry& entry);
