// Path mapping of the stand-in's files: Windows names made absolute and
// mapped to host folders, the drives and their media, the Windows folder
// that refuses changes, and the PC's side of it all.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/fault_rules.h"
#include "platform/file_system.h"
#include "platform/kernel.h"

namespace kxp {

FileSystem& Fs() {
  static FileSystem fs;
  return fs;
}

void MakeFolder(const std::string& path) {
  ::mkdir(path.c_str(), 0777);
}

// The root folder; a PC sets it, and calls made without one get a fresh
// temporary folder of their own.
std::string RootLocked(FileSystem& fs) {
  if (fs.root.empty()) {
    char templ[] = "/tmp/kxp-files-XXXXXX";
    const char* made = ::mkdtemp(templ);
    fs.root = made ? made : "/tmp";
    MakeFolder(fs.root + "/C");
    MakeFolder(fs.root + "/C/Work");
  }
  return fs.root;
}

namespace {

void AppendParts(const std::string& text, std::vector<std::string>* parts) {
  std::string part;
  auto flush = [&] {
    if (part == "..") {
      if (!parts->empty()) parts->pop_back();
    } else if (!part.empty() && part != ".") {
      parts->push_back(part);
    }
    part.clear();
  };
  for (char c : text) {
    if (c == '\\') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
}

WinPath ParseCurrent(const std::string& current) {
  WinPath path;
  path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(current[0])));
  AppendParts(current.substr(2), &path.parts);
  return path;
}

}  // namespace

WinPath Absolute(const char* name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  std::string current;
  {
    FileSystem& fs = Fs();
    std::lock_guard<std::mutex> lock(fs.mutex);
    current = fs.current;
  }
  const WinPath here = ParseCurrent(current);
  WinPath path;
  if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
    AppendParts(text.substr(2), &path.parts);  // UNC or device name: no drive
  } else if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
             text[1] == ':') {
    path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const std::string rest = text.substr(2);
    // "X:name" is relative to the current directory when that is on X:.
    if ((rest.empty() || rest[0] != '\\') && path.drive == here.drive) path.parts = here.parts;
    AppendParts(rest, &path.parts);
  } else if (!text.empty() && text[0] == '\\') {
    path.drive = here.drive;
    AppendParts(text, &path.parts);
  } else {
    path = here;
    AppendParts(text, &path.parts);
  }
  return path;
}

// The entry of `folder` whose name equals `name` without regard to case;
// the name as given when there is none.
std::string MatchEntry(const std::string& folder, const std::string& name) {
  const std::string exact = folder + "/" + name;
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  std::string found = exact;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
        found = folder + "/" + entry->d_name;
        break;
      }
    }
    ::closedir(dir);
  }
  return found;
}

std::string HostOf(const WinPath& path) {
  std::string root;
  {
    FileSystem& fs = Fs();
    std::lock_guard<std::mutex> lock(fs.mutex);
    root = RootLocked(fs);
  }
  if (!path.drive) {
    std::string host = root + "/.unc";
    for (const auto& part : path.parts) host += "/" + part;
    return host;
  }
  std::string host = root + "/" + std::string(1, path.drive);
  for (const auto& part : path.parts) host = MatchEntry(host, part);
  return host;
}

bool IsFolder(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Drive DriveOf(char letter) {
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  auto it = fs.drives.find(letter);
  return it == fs.drives.end() ? Drive() : it->second;
}

bool WriteProtected(const WinPath& path) {
  return path.drive && DriveOf(path.drive).options.write_protected;
}

// C:\Windows and C:\Program Files (and "Program Files (x86)"), with
// everything below them, take no change from a program that was not started
// as administrator.
bool InWindowsFolder(const WinPath& path) {
  if (path.drive != 'C' || path.parts.size() < 2) return false;
  const char* top = path.parts[0].c_str();
  if (::strcasecmp(top, "Windows") != 0 && ::strcasecmp(top, "Program Files") != 0 &&
      ::strcasecmp(top, "Program Files (x86)") != 0)
    return false;
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  return !fs.elevated;
}

// Bytes held by the files below a host folder.
int64_t UsedBytes(const std::string& folder) {
  std::error_code error;
  int64_t used = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code size_error;
    if (it->is_regular_file(size_error)) {
      const auto size = it->file_size(size_error);
      if (!size_error) used += static_cast<int64_t>(size);
    }
  }
  return used;
}

// The Windows error for a failed host call on `path`.
DWORD ErrorOf(int error, const WinPath& path) {
  switch (error) {
    case ENOENT:
      return IsFolder(HostOf(path.Parent())) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Consults the failure rules; on a hit the call fails with that error.
bool Injected(const char* api, const char* detail) {
  DWORD error = ERROR_GEN_FAILURE;
  if (!ShouldFail(api, detail ? detail : "", &error)) return false;
  SetError(error);
  return true;
}

FILETIME FileTimeOf(time_t seconds) {
  const uint64_t ticks = (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

DWORD AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // A file without write permission is what Windows calls read-only.
  return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_ARCHIVE
                                : FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY;
}

void ResetFileSystem(const std::string& root) {
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  fs.root = root;
  fs.current = "C:\\Work";
  MakeFolder(root);
  MakeFolder(root + "/C");
  MakeFolder(root + "/C/Work");
  MakeFolder(root + "/C/Windows");  // every PC has its Windows directory
  fs.drives.clear();
  fs.elevated = false;
  fs.folder_security.clear();
}

void SetElevated(bool elevated) {
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  fs.elevated = elevated;
}

bool RefusesChanges(const char* windows_name) {
  return windows_name != nullptr && windows_name[0] != '/' &&
         InWindowsFolder(Absolute(windows_name));
}

std::string FolderSecurityOf(const std::string& windows_name) {
  const std::string host = HostOf(Absolute(windows_name.c_str()));
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  auto it = fs.folder_security.find(host);
  return it == fs.folder_security.end() ? std::string() : it->second;
}

void SetDriveOptions(char letter, const DriveOptions& options) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const std::string folder = DriveFolder(upper);
  Drive drive;
  drive.options = options;
  if (options.free_bytes >= 0) drive.capacity = UsedBytes(folder) + options.free_bytes;
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  fs.drives[upper] = drive;
}

std::string DriveFolder(char letter) {
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  const std::string folder =
      RootLocked(fs) + "/" +
      std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  MakeFolder(folder);
  return folder;
}

std::string HostPath(const char* windows_name) {
  if (windows_name == nullptr) return std::string();
  if (windows_name[0] == '/') return windows_name;
  return HostOf(Absolute(windows_name));
}

}  // namespace kxp
