#include "shell/machine_folder.h"

#include <cstdio>

#include "platform/win.h"

const char kMsgMachineFolderRepair[] =
    "Instalar el paquete Kxsfupdt (el fichero .msi, como administrador) arregla la carpeta "
    "%s para todos los usuarios de este PC."
    "\0"
    "Installing the Kxsfupdt package (the .msi file, as administrator) puts the folder %s "
    "right for every user of this PC.";

namespace {
constexpr char kFolderName[] = "Kxsfupdt";
// Full control for the system and the administrators, and modify rights
// (read, write, create, delete; no change of permissions) for every member
// of Users, all inherited by the files and folders made below. Without the
// last entry a file that one user creates there is read-only to the others:
// the common application data folder lets each user change only what he
// made.
constexpr char kFolderSecurity[] = "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";

// Creates the folder with the rights above; with the inherited ones when
// the descriptor cannot be built.
bool MakeFolder(const char* path) {
  PSECURITY_DESCRIPTOR descriptor = NULL;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kFolderSecurity, SDDL_REVISION_1,
                                                            &descriptor, NULL))
    return CreateDirectoryA(path, NULL) != FALSE;
  SECURITY_ATTRIBUTES security;
  security.nLength = sizeof security;
  security.lpSecurityDescriptor = descriptor;
  security.bInheritHandle = FALSE;
  const BOOL made = CreateDirectoryA(path, &security);
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return made != FALSE;
}
}  // namespace

bool MachineFolder(char* path, size_t size) {
  if (size == 0) return false;
  path[0] = 0;
  char common[MAX_PATH];
  if (SHGetFolderPathA(NULL, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, NULL, 0, common) != S_OK)
    return false;
  if (!FolderFilePath(path, size, common, kFolderName)) return false;
  if (!MakeFolder(path) && GetLastError() != ERROR_ALREADY_EXISTS) {
    // Some refusals come before the check for an existing folder.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return true;
    path[0] = 0;
    return false;
  }
  return true;
}

bool MachineFilePath(const char* name, char* path, size_t size) {
  char folder[MAX_PATH];
  path[0] = 0;
  if (!MachineFolder(folder, sizeof folder)) return false;
  return FolderFilePath(path, size, folder, name);
}

bool FolderFilePath(char* path, size_t size, const char* folder, const char* name) {
  const int length = std::snprintf(path, size, "%s\\%s", folder, name);
  if (length < 0 || static_cast<size_t>(length) >= size) {
    if (size > 0) path[0] = 0;
    return false;
  }
  return true;
}
