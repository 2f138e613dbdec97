// The stand-in's folders and drives: creating and removing folders, the
// current directory, attributes, finding files by a pattern, the drive
// letters and the system's folders.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fault_rules.h"
#include "platform/file_system.h"
#include "platform/kernel.h"

namespace kxp {
namespace {

// Holds the complete result of a search as a snapshot: FindFirstFileA fills it once, and
// FindNextFileA then only moves the cursor, so files created or deleted later do not change a
// running search. Being a KernelObject gives it a place in the handle table; ReadFile and
// WriteFile on such a handle fail through the base class's defaults.
class FindObject : public KernelObject {
 public:
  FindObject(std::string pattern, std::vector<WIN32_FIND_DATAA> entries)
      : pattern_(std::move(pattern)), entries_(std::move(entries)) {}
  // The pattern as the caller wrote it, kept for FindNextFileA's failure rules; matching is
  // already over when the object exists.
  const std::string& Pattern() const { return pattern_; }
  bool Next(WIN32_FIND_DATAA* data) {
    // Once the entries run out the cursor stays at the end, so further calls keep returning false
    // and leave *data untouched.
    if (next_ >= entries_.size()) return false;
    *data = entries_[next_++];
    return true;
  }

 private:
  std::string pattern_;
  std::vector<WIN32_FIND_DATAA> entries_;
  size_t next_ = 0;
};

// "*" any run of characters, "?" any one; letters without regard to case.
bool WildcardMatch(const char* mask, const char* name) {
  if (*mask == '\0') return *name == '\0';
  if (*mask == '*') {
    // Tries the star as zero characters, then one more each round. The terminating NUL is tried
    // too, which lets a trailing star match nothing. With mask "a*.txt" and name "ab.txt", the
    // rest "b.txt" fails against ".txt", then ".txt" matches.
    for (const char* rest = name;; ++rest) {
      if (WildcardMatch(mask + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  // Comes after the star case because a star may match an empty rest, while "?" and plain letters
  // need a real character.
  if (*name == '\0') return false;
  // The casts matter for bytes above 127: tolower is undefined for negative values other than EOF.
  if (*mask != '?' && std::tolower(static_cast<unsigned char>(*mask)) !=
                          std::tolower(static_cast<unsigned char>(*name))) {
    return false;
  }
  return WildcardMatch(mask + 1, name + 1);
}

}  // namespace
}  // namespace kxp

using kxp::Absolute;
using kxp::ErrorOf;
using kxp::HostOf;
using kxp::Injected;
using kxp::SetError;
using kxp::WinPath;

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security) {
  if (name == nullptr) {
    SetError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (Injected("CreateDirectoryA", name)) return FALSE;
  const WinPath path = Absolute(name);
  if (path.parts.empty()) {  // a drive's root always exists
    SetError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // The refusal needs an existing parent. Without one the call falls through to mkdir, whose
  // ENOENT becomes ERROR_PATH_NOT_FOUND, so a missing path is reported ahead of the protection.
  if (kxp::WriteProtected(path) && kxp::IsFolder(HostOf(path.Parent()))) {
    SetError(ERROR_WRITE_PROTECT);
    return FALSE;
  }
  if (kxp::InWindowsFolder(path) && kxp::IsFolder(HostOf(path.Parent()))) {
    // A folder that is already there is reported as existing, even though creating a new one
    // beside it would be denied.
    SetError(kxp::IsFolder(HostOf(path)) ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The descriptor is read before mkdir so that an unusable one fails the call without leaving a
  // folder behind.
  std::string sddl;
  if (security != nullptr && security->lpSecurityDescriptor != nullptr) {
    if (!kxp::SecurityDescriptorText(security->lpSecurityDescriptor, &sddl)) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  const std::string host = HostOf(path);
  if (::mkdir(host.c_str(), 0777) != 0) {
    // For mkdir, ENOENT means that a folder on the way is missing, not the new folder itself,
    // hence the special case before the general mapping.
    SetError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorOf(errno, path));
    return FALSE;
  }
  kxp::FileSystem& fs = kxp::Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  // Stored even when empty: RemoveDirectoryA leaves its entry in the map, and a folder made again
  // at the same host path must not inherit the earlier text.
  fs.folder_security[host] = sddl;
  return TRUE;
}

// Failure is told by the HRESULT alone in this function's own checks. The caller's buffer must
// have room for MAX_PATH characters.
HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
  if (path == nullptr) return E_FAIL;
  // The common application data folder, and the user's own local one
  // (%LOCALAPPDATA%), which a standard user can always write.
  const char* known = nullptr;
  // The create flag is masked off so that a folder is recognised with or without it; the flag is
  // looked at separately below.
  switch (folder & ~CSIDL_FLAG_CREATE) {
    case CSIDL_COMMON_APPDATA:
      known = "C:\\ProgramData";
      break;
    case CSIDL_LOCAL_APPDATA:
      known = "C:\\Users\\Technician\\AppData\\Local";
      break;
    default:
      return E_FAIL;
  }
  if (Injected("SHGetFolderPathA", known)) return E_FAIL;
  if ((folder & CSIDL_FLAG_CREATE) != 0) {
    // Taking an error_code keeps create_directories from throwing. The outcome is not examined, so
    // the path is returned either way.
    std::error_code error;
    std::filesystem::create_directories(kxp::HostPath(known), error);
  }
  std::snprintf(path, MAX_PATH, "%s", known);
  return S_OK;
}

// Existence and type are tested before the protections, so a missing folder or a plain file gets
// its own error even on a write-protected drive.
BOOL RemoveDirectoryA(LPCSTR name) {
  if (name == nullptr) {
    SetError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (Injected("RemoveDirectoryA", name)) return FALSE;
  const WinPath path = Absolute(name);
  const std::string host = HostOf(path);
  struct stat st;
  // lstat does not follow links, so a link to a folder counts as no directory here and ends in
  // ERROR_DIRECTORY.
  if (::lstat(host.c_str(), &st) != 0) {
    SetError(ErrorOf(errno, path));
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (kxp::WriteProtected(path)) {
    SetError(ERROR_WRITE_PROTECT);
    return FALSE;
  }
  if (kxp::InWindowsFolder(path)) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The process holds its current directory open, so Windows keeps it.
  if (host == kxp::HostPath(".") || path.parts.empty()) {
    // A drive's root gives ERROR_ACCESS_DENIED even when it is also the current directory; other
    // current directories give a sharing violation.
    SetError(path.parts.empty() ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (::rmdir(host.c_str()) != 0) {
    // POSIX allows rmdir to report a folder with contents as EEXIST or ENOTEMPTY. EEXIST is
    // handled here because elsewhere it means that a name is already taken.
    SetError(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorOf(errno, path));
    return FALSE;
  }
  return TRUE;
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
  if (name == nullptr || name[0] == '\0') {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Injected("SetCurrentDirectoryA", name)) return FALSE;
  const WinPath path = Absolute(name);
  if (!path.drive) {
    SetError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const std::string host = HostOf(path);
  struct stat st;
  // Unlike the check in RemoveDirectoryA, stat follows links, so a link to a folder is accepted.
  if (::stat(host.c_str(), &st) != 0) {
    SetError(ErrorOf(errno, path));
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(ERROR_DIRECTORY);
    return FALSE;
  }
  kxp::FileSystem& fs = kxp::Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  // Only this Windows-style text changes; the host process's own working directory is not moved.
  // GetCurrentDirectoryA returns the text and GetDriveTypeA takes the drive letter from it.
  fs.current = path.Text();
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  if (Injected("GetCurrentDirectoryA", "")) return 0;
  kxp::FileSystem& fs = kxp::Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  const DWORD length = static_cast<DWORD>(fs.current.size());
  // Too small a buffer: the size it needs, its terminating NUL included.
  if (buffer == nullptr || size <= length) return length + 1;
  memcpy(buffer, fs.current.c_str(), length + 1);
  return length;
}

DWORD GetFileAttributesA(LPCSTR name) {
  if (name == nullptr) {
    SetError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (Injected("GetFileAttributesA", name)) return INVALID_FILE_ATTRIBUTES;
  const WinPath path = Absolute(name);
  struct stat st;
  if (::stat(HostOf(path).c_str(), &st) != 0) {
    SetError(ErrorOf(errno, path));
    return INVALID_FILE_ATTRIBUTES;
  }
  return kxp::AttributesOf(st);
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (pattern == nullptr || data == nullptr) {
    SetError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (Injected("FindFirstFileA", pattern)) return INVALID_HANDLE_VALUE;
  const WinPath path = Absolute(pattern);
  // A bare root has no last part to serve as the mask, so "C:\" finds nothing while "C:\*" lists
  // the root.
  if (path.parts.empty()) {
    SetError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Only the last part acts as a mask; wildcards in earlier parts are not expanded.
  std::string mask = path.parts.back();
  if (mask == "*.*") mask = "*";  // Windows' "every name", dot or not
  const WinPath folder = path.Parent();
  const std::string host = HostOf(folder);
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) {
    SetError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string entry_name = entry->d_name;
    // A drive's root has no "." and "..".
    if (folder.parts.empty() && (entry_name == "." || entry_name == "..")) continue;
    // cFileName holds MAX_PATH characters including the NUL, so a longer name is left out rather
    // than cut or written past the end.
    if (entry_name.size() >= MAX_PATH) continue;
    if (kxp::WildcardMatch(mask.c_str(), entry_name.c_str())) names.push_back(entry_name);
  }
  ::closedir(dir);
  // readdir gives no particular order; sorting without regard to case makes the listing
  // repeatable.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
  });

  std::vector<WIN32_FIND_DATAA> entries;
  for (const auto& entry_name : names) {
    struct stat st;
    // An entry that cannot be examined, such as a dangling link or a file deleted since the
    // listing, is skipped without failing the search.
    if (::stat((host + "/" + entry_name).c_str(), &st) != 0) continue;
    WIN32_FIND_DATAA found{};
    found.dwFileAttributes = kxp::AttributesOf(st);
    found.ftCreationTime = found.ftLastAccessTime = found.ftLastWriteTime =
        kxp::FileTimeOf(st.st_mtime);
    const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    // The 64-bit size is split in two: 5368709120 bytes (5 GiB) gives high 1 and low 1073741824.
    found.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    found.nFileSizeLow = static_cast<DWORD>(size);
    memcpy(found.cFileName, entry_name.c_str(), entry_name.size() + 1);
    entries.push_back(found);
  }
  // Tested after the stat loop, so matches that were all skipped count as none. It also guarantees
  // that the first Next below succeeds.
  if (entries.empty()) {
    SetError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<kxp::FindObject>(pattern, std::move(entries));
  find->Next(data);
  SetError(ERROR_SUCCESS);
  return kxp::NewHandle(find);
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
  // The cast turns away handles of other kinds, and the shared pointer keeps the search alive if
  // another thread closes the handle meanwhile.
  auto object = std::dynamic_pointer_cast<kxp::FindObject>(kxp::FromHandle(find));
  if (!object || data == nullptr) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Injected("FindNextFileA", object->Pattern().c_str())) return FALSE;
  if (!object->Next(data)) {
    SetError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // The kind is checked before the handle is taken, so a file handle passed here by mistake stays
  // open.
  if (!std::dynamic_pointer_cast<kxp::FindObject>(kxp::FromHandle(find))) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Tested again because another thread may have removed the handle since the check above.
  if (auto object = kxp::TakeHandle(find)) object->Close();
  return TRUE;
}

DWORD GetLogicalDrives(void) {
  if (Injected("GetLogicalDrives", "")) return 0;
  // The root is copied under the lock, which is released before the 26 folder probes.
  std::string root;
  {
    kxp::FileSystem& fs = kxp::Fs();
    std::lock_guard<std::mutex> lock(fs.mutex);
    root = kxp::RootLocked(fs);
  }
  DWORD drives = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Bit 0 stands for A, so mapped drives C and E give 4 + 16 = 20.
    if (kxp::IsFolder(root + "/" + std::string(1, letter))) drives |= 1u << (letter - 'A');
  }
  return drives;
}

// Drive C: is the fixed disk; every other mapped drive is a removable stick.
UINT GetDriveTypeA(LPCSTR root_name) {
  if (Injected("GetDriveTypeA", root_name)) return DRIVE_NO_ROOT_DIR;
  char letter;
  if (root_name == nullptr) {
    kxp::FileSystem& fs = kxp::Fs();
    std::lock_guard<std::mutex> lock(fs.mutex);
    // A null name means the drive of the current directory.
    letter = fs.current[0];
  } else if (std::isalpha(static_cast<unsigned char>(root_name[0])) && root_name[1] == ':' &&
             (root_name[2] == '\0' || (root_name[2] == '\\' && root_name[3] == '\0'))) {
    // Accepted forms are "e:" and "E:\"; a longer path such as "E:\data" is no root and falls to
    // the branch below.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root_name[0])));
  } else {
    return DRIVE_NO_ROOT_DIR;
  }
  // GetLogicalDrives takes the file system's mutex itself, so the lock above must have ended by
  // now. A failure injected there returns 0 and shows here as a missing drive.
  if (!(GetLogicalDrives() & (1u << (letter - 'A')))) return DRIVE_NO_ROOT_DIR;
  return letter == 'C' ? DRIVE_FIXED : DRIVE_REMOVABLE;
}
