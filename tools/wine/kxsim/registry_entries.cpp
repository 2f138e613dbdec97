/*
 * Creates and deletes the HKEY_LOCAL_MACHINE keys that describe one simulated USB device: an
 * instance key under Enum\USB and an interface key under a device class. The interface key points
 * back to the instance through DeviceInstance, and its "#" subkey holds the pipe path and, under
 * Control, the Linked flag. Key names are rebuilt from the entry's fields on each call, so those
 * fields must stay unchanged from writing to removal.
 */
#include "tools/wine/kxsim/registry_entries.h"

#include <windows.h>

#include <cctype>
#include <cstdio>

namespace {

const char kEnumUsb[] = "System\\CurrentControlSet\\Enum\\USB";
const char kDeskClassKey[] =
    "System\\CurrentControlSet\\Control\\DeviceClasses\\{00873FDF-61A8-11D1-AA5E-00C04FB1728B}";
// Any class GUID will do for the instance; the USB class is the natural one.
const char kUsbClassGuid[] = "{36FC9E60-C465-11CF-8056-444553540000}";

// For 0x1D2B and 3 this gives VID_1D2B&PID_0003, or vid_1d2b&pid_0003: 17 characters, within the
// buffer.
std::string Identity(const DeviceEntry& e, bool upper) {
  char text[32];
  std::snprintf(text, sizeof text, upper ? "VID_%04X&PID_%04X" : "vid_%04x&pid_%04x", e.vendor,
                e.product);
  return text;
}

std::string Lower(std::string text) {
  // tolower is undefined for negative char values, hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool SetString(const std::string& key, const char* name, const std::string& value) {
  HKEY h;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &h,
                      NULL) != ERROR_SUCCESS)
    return false;
  // The size of a REG_SZ value includes the terminating null, hence the + 1.
  const LSTATUS s = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>(value.size() + 1));
  RegCloseKey(h);
  return s == ERROR_SUCCESS;
}

std::string InterfaceKey(const DeviceEntry& e) {
  return std::string(kDeskClassKey) + "\\" + e.key;
}

}  // namespace

// Stops at the first failed write and leaves the earlier keys in place. Linked goes last, so the
// path is there before the device counts as plugged.
bool WriteDeviceEntries(DeviceEntry* e, bool linked) {
  e->path = "\\\\.\\pipe\\usb#" + Identity(*e, false) + "#" + Lower(e->instance);
  const std::string instance_id = "USB\\" + Identity(*e, true) + "\\" + e->instance;
  return SetString(std::string(kEnumUsb) + "\\" + Identity(*e, true) + "\\" + e->instance,
                   "ClassGUID", kUsbClassGuid) &&
         SetString(InterfaceKey(*e), "DeviceInstance", instance_id) &&
         SetString(InterfaceKey(*e) + "\\#", "SymbolicLink", e->path) && SetLinked(*e, linked);
}

bool SetLinked(const DeviceEntry& e, bool linked) {
  HKEY h;
  const std::string key = InterfaceKey(e) + "\\#\\Control";
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &h,
                      NULL) != ERROR_SUCCESS)
    return false;
  const DWORD value = linked ? 1 : 0;
  const LSTATUS s = RegSetValueExA(h, "Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                   sizeof value);
  RegCloseKey(h);
  return s == ERROR_SUCCESS;
}

// Each tree goes with its subkeys, "#" and Control included. Results are ignored, so absent keys
// do no harm.
void RemoveDeviceEntries(const DeviceEntry& e) {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, InterfaceKey(e).c_str());
  RegDeleteTreeA(HKEY_LOCAL_MACHINE,
                 (std::string(kEnumUsb) + "\\" + Identity(e, true) + "\\" + e.instance).c_str());
}
