// Test controls of the stand-in's registry: build key trees, make keys resist
// deletion, look at what is left and at the order of deletions.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi.h"

namespace kxp {

// Paths are below HKEY_LOCAL_MACHINE, components separated by "\", matched
// without regard to case ("SYSTEM\CurrentControlSet\Enum\USB\Vid_1d2b&Pid_0003").

// Creates the key and every missing key above it.
void CreateRegistryKey(const std::string& path);
// Makes an existing key refuse RegDeleteKeyA with ERROR_ACCESS_DENIED (or
// accept it again). Returns false when there is no such key.
bool SetRegistryKeyUndeletable(const std::string& path, bool undeletable = true);
bool RegistryKeyExists(const std::string& path);
// Every key's path (names as created), parents before children, siblings in
// creation order.
std::vector<std::string> RegistryKeyPaths();

// One RegDeleteKeyA call: the path it named (the base key's path, "\" and
// the sub-key as the caller wrote it) and its result.
struct RegistryDeleteCall {
  std::string path;
  LSTATUS result;
};
std::vector<RegistryDeleteCall> RegistryDeleteLog();
// Registry handles that are open now (not yet closed with RegCloseKey).
size_t OpenRegistryHandles();

}  // namespace kxp
