// The installer's own actions, a DLL that Kxsfupdt-<version>.msi carries in
// its Binary table (installer/Kxsfupdt.wxs):
//   CheckMacBlock         immediate, before anything changes: a MACBLOCK
//                         property of another form than "100000-17FFFF"
//                         fails the installation with a message naming it.
//   PrepareMachineFolder  deferred, as the system: makes the per-machine
//                         folder C:\ProgramData\Kxsfupdt, gives the PC's
//                         Users Modify on it, inherited by what is made
//                         below (also when the folder was there without that
//                         entry), and writes MACBLOCK into mac_block.txt.
// The package does not own the folder, so removing the package leaves it
// and everything in it.
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <msi.h>
#include <msiquery.h>

#include <cstdio>
#include <cstring>

#include "mac/mac_block.h"

namespace {

constexpr char kBlockFile[] = "mac_block.txt";
// Read, write, create and delete, no change of permissions: what the
// program gives Users when it makes the folder itself.
constexpr DWORD kModify = 0x1301bf;
constexpr size_t kBlockTextSize = 64;  // longer is no block anyway

// Puts `text` into the installation's log and, unless the installation is
// silent, into a box; field 1 is `value`, which the template names as [1],
// so that brackets in the value are not read as properties.
void Report(MSIHANDLE install, INSTALLMESSAGE kind, const char* text, const char* value) {
  MSIHANDLE record = MsiCreateRecord(1);
  if (record == 0) return;
  MsiRecordSetStringA(record, 0, text);
  MsiRecordSetStringA(record, 1, value);
  MsiProcessMessage(install, kind, record);
  MsiCloseHandle(record);
}

UINT Fail(MSIHANDLE install, const char* text, const char* value) {
  Report(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), text, value);
  return ERROR_INSTALL_FAILURE;
}

const char kNoBlock[] =
    "MACBLOCK=[1] is no MAC block: give the first and the last address of this PC's block, six "
    "hexadecimal digits each, the first not above the last (MACBLOCK=100000-17FFFF). Nothing "
    "was installed.";

bool IsBlock(const char* text) {
  uint32_t first = 0;
  uint32_t last = 0;
  return ParseMacBlock(text, std::strlen(text), &first, &last);
}

// Adds Users: Modify, inherited by files and folders, to the folder's own
// entries (an entry already there is merged, nothing else changes).
DWORD GrantUsersModify(const char* folder) {
  PACL old_dacl = NULL;
  PSECURITY_DESCRIPTOR descriptor = NULL;
  DWORD error = GetNamedSecurityInfoA(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL, NULL,
                                      &old_dacl, NULL, &descriptor);
  if (error != ERROR_SUCCESS) return error;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof sid;
  if (!CreateWellKnownSid(WinBuiltinUsersSid, NULL, sid, &sid_size)) {
    error = GetLastError();
    LocalFree(descriptor);
    return error;
  }
  EXPLICIT_ACCESSA access = {};
  access.grfAccessPermissions = kModify;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = reinterpret_cast<LPSTR>(sid);
  PACL new_dacl = NULL;
  error = SetEntriesInAclA(1, &access, old_dacl, &new_dacl);
  if (error == ERROR_SUCCESS) {
    error = SetNamedSecurityInfoA(const_cast<char*>(folder), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, NULL, NULL, new_dacl, NULL);
    LocalFree(new_dacl);
  }
  LocalFree(descriptor);
  return error;
}

// Writes "<block>\r\n" in upper case and flushes it.
bool WriteBlockFile(const char* path, const char* block) {
  char line[kBlockTextSize + 2];
  size_t length = 0;
  for (const char* c = block; *c != 0 && length < kBlockTextSize; ++c)
    if (*c != ' ' && *c != '\t')
      line[length++] = *c >= 'a' && *c <= 'f' ? static_cast<char>(*c - 'a' + 'A') : *c;
  line[length++] = '\r';
  line[length++] = '\n';
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, line, static_cast<DWORD>(length), &written, NULL) && written == length;
  ok = FlushFileBuffers(file) && ok;
  return CloseHandle(file) && ok;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckMacBlock(MSIHANDLE install) {
  char block[kBlockTextSize];
  DWORD size = sizeof block;
  const UINT got = MsiGetPropertyA(install, "MACBLOCK", block, &size);
  if (got == ERROR_MORE_DATA) return Fail(install, kNoBlock, block);  // the part that fits
  if (got != ERROR_SUCCESS) return Fail(install, "The property MACBLOCK cannot be read.", "");
  if (block[0] == 0 || IsBlock(block)) return ERROR_SUCCESS;  // none: the PC keeps its file
  return Fail(install, kNoBlock, block);
}

// CustomActionData: "<folder>|<MACBLOCK>", the folder without its last
// backslash.
extern "C" __declspec(dllexport) UINT __stdcall PrepareMachineFolder(MSIHANDLE install) {
  char data[MAX_PATH + kBlockTextSize + 2];
  DWORD size = sizeof data;
  if (MsiGetPropertyA(install, "CustomActionData", data, &size) != ERROR_SUCCESS)
    return Fail(install, "The per-machine folder is not known to the installer.", "");
  char* bar = std::strrchr(data, '|');
  if (bar == NULL || bar == data)
    return Fail(install, "The per-machine folder [1] is unusable.", data);
  *bar = 0;
  const char* folder = data;
  const char* block = bar + 1;
  if (block[0] != 0 && !IsBlock(block)) return Fail(install, kNoBlock, block);
  if (!CreateDirectoryA(folder, NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
    return Fail(install, "The folder [1] cannot be made.", folder);
  if (GrantUsersModify(folder) != ERROR_SUCCESS)
    return Fail(install, "The PC's Users cannot be given the right to change the folder [1].",
                folder);
  Report(install, INSTALLMESSAGE_INFO, "The PC's Users may change what is in [1].", folder);
  if (block[0] == 0) return ERROR_SUCCESS;
  char path[MAX_PATH + sizeof kBlockFile + 1];
  std::snprintf(path, sizeof path, "%s\\%s", folder, kBlockFile);
  if (!WriteBlockFile(path, block))
    return Fail(install, "The MAC block cannot be written to [1].", path);
  Report(install, INSTALLMESSAGE_INFO, "MAC block [1] written.", block);
  return ERROR_SUCCESS;
}
