// Removal of a registry key together with everything below it.
#pragma once

#include "platform/win.h"

// Capacity of the key path buffer and of each level's sub-key name buffer.
constexpr DWORD kKeyPathSize = 260;

// Deletes the key that `path` names under `root`, with all its sub-keys,
// deepest first. `path` is a buffer of kKeyPathSize characters that the
// descent extends in place and cuts back on its way up. Returns true when the
// key itself was deleted.
bool DeleteKeyTree(HKEY root, char* path);
