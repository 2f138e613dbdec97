#include "shell/machine_folder.h"

#include <cstdio>

#include "platform/win.h"

namespace {
constexpr char kFolderName[] = "Kxsfupdt";
}  // namespace

bool MachineFolder(char* path, size_t size) {
  if (size == 0) return false;
  path[0] = 0;
  char common[MAX_PATH];
  if (SHGetFolderPathA(NULL, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, NULL, 0, common) != S_OK)
    return false;
  const int length = std::snprintf(path, size, "%s\\%s", common, kFolderName);
  if (length < 0 || static_cast<size_t>(length) >= size) {
    path[0] = 0;
    return false;
  }
  if (!CreateDirectoryA(path, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) {
    path[0] = 0;
    return false;
  }
  return true;
}
