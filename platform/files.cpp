// The stand-in's files and directories. Each drive letter is a folder below
// the PC's root folder (drive C: is <root>/C); names are matched without
// regard to case where the file exists, as Windows and Wine do; the current
// directory is the PC's own (it starts as C:\Work) and never the host
// process's. The C library's fopen is mapped too, with Windows text mode for
// reading.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/c_streams.h"
#include "platform/kernel.h"
#include "platform/pc.h"
#include "platform/slow_opens.h"
#include "platform/winapi.h"

// This file calls the C library's own fopen.
#undef fopen

#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef INVALID_SET_FILE_POINTER
// This value can also be the low half of a real position, so a caller has to look at the last
// error to tell the two apart.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#endif
#ifndef INVALID_FILE_SIZE
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#endif
#ifndef FILE_ATTRIBUTE_ARCHIVE
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#endif
#ifndef DRIVE_NO_ROOT_DIR
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#endif

namespace kxp {
namespace {

// ------------------------------------------------------------ path mapping

// The medium behind a drive: its options, and for a drive with limited room
// the bytes its files may hold in all.
struct Drive {
  DriveOptions options;
  // A negative capacity means no limit. Otherwise it is a fixed total for all files on the drive,
  // so deleting a file gives its room back.
  int64_t capacity = -1;
};

// There is one instance, reached through Fs(), and its mutex guards all other fields. The mutex is
// not recursive, so Absolute, HostOf, DriveOf, DriveFolder and InWindowsFolder, which lock it
// themselves, must not be called while it is held.
struct FileSystem {
  std::mutex mutex;
  // Empty until ResetFileSystem sets it or RootLocked makes a temporary folder.
  std::string root;
  // Must begin with a drive letter and a colon, because ParseCurrent and GetDriveTypeA read the
  // letter at index 0 without a check.
  std::string current = "C:\\Work";
  std::map<char, Drive> drives;  // by upper-case letter; absent: plain
  bool elevated = false;         // the program runs as administrator
  // Security descriptors (SDDL) that folders were created with, by host path.
  std::map<std::string, std::string> folder_security;
};

FileSystem& Fs() {
  // Being local to the function, the object is built on the first call, so static initialisers
  // elsewhere can use it whatever order they run in.
  static FileSystem fs;
  return fs;
}

// Makes one level only, so parents have to be made first. The result is ignored: a folder that
// already exists is fine, and a failure shows up only in later calls that need the folder.
void MakeFolder(const std::string& path) {
  ::mkdir(path.c_str(), 0777);
}

// The root folder; a PC sets it, and calls made without one get a fresh
// temporary folder of their own.
std::string RootLocked(FileSystem& fs) {
  // The caller holds fs.mutex. The chosen folder is stored in fs.root, so later calls get the same
  // one.
  if (fs.root.empty()) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char templ[] = "/tmp/kxp-files-XXXXXX";
    const char* made = ::mkdtemp(templ);
    fs.root = made ? made : "/tmp";
    MakeFolder(fs.root + "/C");
    MakeFolder(fs.root + "/C/Work");
  }
  return fs.root;
}

// A Windows name made absolute: a drive letter (0 for a UNC or device name)
// and its components, with "." and ".." resolved.
struct WinPath {
  char drive = 0;
  std::vector<std::string> parts;

  std::string Text() const {
    // Drive C with the parts Work and a gives C:\Work\a, and with no parts C:\. Without a drive
    // the text starts with one backslash and each part adds its own, so srv and x give \\srv\x.
    std::string text = drive ? std::string(1, drive) + ":" : std::string("\\");
    if (parts.empty()) return text + "\\";
    for (const auto& part : parts) text += "\\" + part;
    return text;
  }
  WinPath Parent() const {
    WinPath parent = *this;
    // The parent of a root is the root itself, so callers can ask for it without testing first.
    if (!parent.parts.empty()) parent.parts.pop_back();
    return parent;
  }
};

// Splits at backslashes and adds to what the list already holds, so ".." can climb out of the
// parts the caller put there. With Work in the list, the text ..\a\.\b leaves a and b. Empty
// pieces from doubled or trailing backslashes are dropped.
void AppendParts(const std::string& text, std::vector<std::string>* parts) {
  std::string part;
  auto flush = [&] {
    if (part == "..") {
      // At the root there is nothing to remove, so ".." stays at the root.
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
  // The last component has no backslash after it, so the loop alone would lose it.
  flush();
}

WinPath ParseCurrent(const std::string& current) {
  WinPath path;
  path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(current[0])));
  // Skips the letter and the colon. substr throws if the text is shorter than two characters,
  // which the form kept in FileSystem::current rules out.
  AppendParts(current.substr(2), &path.parts);
  return path;
}

// Works on text alone and never looks at the disk, so the result may name something that does not
// exist. The name must not be null. An empty name gives the current directory.
WinPath Absolute(const char* name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  std::string current;
  {
    FileSystem& fs = Fs();
    std::lock_guard<std::mutex> lock(fs.mutex);
    // Takes a copy, so the lock is released before the parsing starts.
    current = fs.current;
  }
  const WinPath here = ParseCurrent(current);
  WinPath path;
  // This test must come before the one for a single leading backslash, which such a name would
  // also pass.
  if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
    AppendParts(text.substr(2), &path.parts);  // UNC or device name: no drive
  } else if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
             text[1] == ':') {
    path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // With C:\Work as the current directory, C:a becomes C:\Work\a, C:\a stays C:\a, and D:a
    // becomes D:\a because no separate directory is remembered for other drives.
    const std::string rest = text.substr(2);
    // "X:name" is relative to the current directory when that is on X:.
    if ((rest.empty() || rest[0] != '\\') && path.drive == here.drive) path.parts = here.parts;
    AppendParts(rest, &path.parts);
  } else if (!text.empty() && text[0] == '\\') {
    // One leading backslash means the root of the current drive, so only the letter is taken over
    // from the current directory.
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
  // The exact name is tried first. This saves reading the folder in the usual case, and it makes
  // the exact spelling win where the host holds two names that differ only in case.
  const std::string exact = folder + "/" + name;
  struct stat st;
  // lstat does not follow links, so a link whose target is missing still counts as an existing
  // entry.
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  std::string found = exact;
  // A folder that cannot be opened is treated like one without a match, which lets a caller build
  // the path of a file that is yet to be created.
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
    // Can create the temporary root on first use, which is why the lock is needed even for this
    // read.
    root = RootLocked(fs);
  }
  if (!path.drive) {
    // Names without a drive go below one common folder and are joined as given, with no matching
    // of case.
    std::string host = root + "/.unc";
    for (const auto& part : path.parts) host += "/" + part;
    return host;
  }
  std::string host = root + "/" + std::string(1, path.drive);
  // Each part is looked up in the folder found so far, so the order matters. If the disk holds
  // Work/a.txt, C:\WORK\A.TXT ends in C/Work/a.txt. Once a part is missing, the later ones are
  // kept as typed.
  for (const auto& part : path.parts) host = MatchEntry(host, part);
  return host;
}

bool IsFolder(const std::string& host) {
  struct stat st;
  // stat follows links, so a link to a folder counts as one. A path that cannot be examined counts
  // as no folder.
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Drive DriveOf(char letter) {
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  auto it = fs.drives.find(letter);
  // Returns a copy, so callers can use the options after the lock is gone. The letter must be
  // upper case, as the map's keys are.
  return it == fs.drives.end() ? Drive() : it->second;
}

bool WriteProtected(const WinPath& path) {
  // Names without a drive have no options and so are not write-protected.
  return path.drive && DriveOf(path.drive).options.write_protected;
}

// C:\Windows and everything below it take no change from a program that
// was not started as administrator.
bool InWindowsFolder(const WinPath& path) {
  if (path.drive != 'C' || path.parts.size() < 2) return false;
  if (::strcasecmp(path.parts[0].c_str(), "Windows") != 0) return false;
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  return !fs.elevated;
}

// Bytes held by the files below a host folder.
int64_t UsedBytes(const std::string& folder) {
  // The error_code forms keep the walk from throwing. A folder that cannot be opened gives 0, and
  // an error on the way ends the walk with the sum so far.
  std::error_code error;
  int64_t used = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Kept apart from the walk's own error, so that a file vanishing between listing and measuring
    // is skipped and does not end the count.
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
  // Takes the errno value as an argument because the host calls made below can overwrite errno
  // itself. It may lock the file system's mutex through HostOf, so it must be called without it.
  switch (error) {
    case ENOENT:
      // The host has one code where Windows has two. If C:\Work exists, a missing C:\Work\x gives
      // ERROR_FILE_NOT_FOUND, while C:\none\x gives ERROR_PATH_NOT_FOUND because its folder is
      // missing too.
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
  // A null detail is passed on as an empty string, so callers such as GetDriveTypeA can hand over
  // their argument before testing it.
  if (!ShouldFail(api, detail ? detail : "", &error)) return false;
  SetError(error);
  return true;
}

FILETIME FileTimeOf(time_t seconds) {
  // FILETIME counts steps of 100 nanoseconds from 1601, and the added seconds are the distance
  // from there to 1970. A time before 1970 still works: -1 wraps as unsigned, and the addition
  // brings it back to 11644473599.
  const uint64_t ticks = (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

DWORD AttributesOf(const struct stat& st) {
  // A folder gets this attribute alone, whatever its permission bits are, so it is never reported
  // as read-only.
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // A file without write permission is what Windows calls read-only.
  return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_ARCHIVE
                                : FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY;
}

// ------------------------------------------------------------ kernel objects

class FileObject : public KernelObject {
 public:
  // Takes over the descriptor, which is closed by Close or at the latest by the destructor. The
  // access and share values are kept so that later opens can be checked against them.
  FileObject(int fd, std::string name, std::string host, char drive, DWORD access, DWORD share)
      : fd_(fd),
        name_(std::move(name)),
        host_(std::move(host)),
        drive_(drive),
        access_(access),
        share_(share) {}
  ~FileObject() override { Close(); }

  const std::string& Name() const { return name_; }
  std::string Subject() const override { return name_; }
  const std::string& Host() const { return host_; }
  DWORD Access() const { return access_; }
  DWORD Share() const { return share_; }

  BOOL Read(void* buffer, DWORD count, DWORD* done, DWORD* error) override {
    if (done) *done = 0;
    // On a hit the rule's error goes to *error and nothing is read, so the file position stays
    // where it was.
    if (ShouldFail("ReadFile", name_.c_str(), error)) return FALSE;
    DWORD total = 0;
    // The host may return fewer bytes than asked for, so reading goes on until the count is
    // reached or the file ends.
    while (total < count) {
      const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + total, count - total);
      if (n < 0 && errno == EINTR) continue;
      // The host reports EBADF when the descriptor was not opened for reading, which Windows
      // callers know as access denied. *done stays 0 here, even if earlier rounds of the loop read
      // something.
      if (n < 0) {
        *error = errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
        return FALSE;
      }
      // The end of the file is no error: the call succeeds with a smaller count, or with 0 when it
      // started at the end.
      if (n == 0) break;
      total += static_cast<DWORD>(n);
    }
    if (done) *done = total;
    return TRUE;
  }

  // First works out how much the medium takes, then writes that much. A write can therefore end in
  // three ways: complete, short but successful because of write_limit, or partly done with
  // ERROR_DISK_FULL.
  BOOL Write(const void* buffer, DWORD count, DWORD* done, DWORD* error) override {
    if (done) *done = 0;
    if (ShouldFail("WriteFile", name_.c_str(), error)) return FALSE;
    // What the drive's medium takes of this write.
    const Drive drive = drive_ ? DriveOf(drive_) : Drive();
    // Tested on each write as well as at opening, so protection switched on while a handle is open
    // takes effect at once.
    if (drive.options.write_protected) {
      *error = ERROR_WRITE_PROTECT;
      return FALSE;
    }
    DWORD allowed = count;
    // The limit applies to each call and is no failure. With a limit of 100, a write of 250 bytes
    // returns TRUE with *done at 100, and the caller has to send the rest.
    if (drive.options.write_limit >= 0 && allowed > drive.options.write_limit)
      allowed = static_cast<DWORD>(drive.options.write_limit);
    bool full = false;
    if (drive.capacity >= 0) {
      const int64_t room =
          std::max<int64_t>(0, drive.capacity - UsedBytes(HostOf(WinPath{drive_, {}})));
      // Seeking by 0 from the current position only reads the position.
      const int64_t position = ::lseek(fd_, 0, SEEK_CUR);
      // Bytes up to the file's present end are already counted as used, so overwriting them costs
      // no room. With 100 bytes free, a file of 300 and the position at 250, 300 + 100 - 250 = 150
      // bytes fit. A position too far past the end gives 0.
      const int64_t fits = std::max<int64_t>(0, static_cast<int64_t>(Size64()) + room - position);
      if (allowed > fits) {
        allowed = static_cast<DWORD>(fits);
        full = true;
      }
    }
    DWORD total = 0;
    while (total < allowed) {
      const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + total, allowed - total);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = errno == EBADF    ? ERROR_ACCESS_DENIED
                 : errno == ENOSPC ? ERROR_DISK_FULL
                                   : ERROR_GEN_FAILURE;
        // Unlike Read, a failed write reports the bytes that did reach the file.
        if (done) *done = total;
        return FALSE;
      }
      total += static_cast<DWORD>(n);
    }
    if (done) *done = total;
    // The part that fits has been written and counted in *done before the call fails.
    if (full) {
      *error = ERROR_DISK_FULL;
      return FALSE;
    }
    return TRUE;
  }

  // Moves to a 64-bit position; false with *error on failure.
  bool SeekTo(int64_t distance, DWORD method, int64_t* position, DWORD* error) {
    const int whence = method == FILE_BEGIN     ? SEEK_SET
                       : method == FILE_CURRENT ? SEEK_CUR
                       : method == FILE_END     ? SEEK_END
                                                : -1;
    // An unknown method is refused before the position is touched.
    if (whence < 0) {
      *error = ERROR_INVALID_PARAMETER;
      return false;
    }
    // The target is worked out here, not left to lseek, so that one before the start gets its own
    // Windows error. In a file of 10 bytes, FILE_END with -4 gives 6, and with -11 gives
    // ERROR_NEGATIVE_SEEK. Targets past the end are allowed.
    const off_t base = whence == SEEK_SET ? 0 : ::lseek(fd_, 0, whence);
    if (base < 0 || base + distance < 0) {
      *error = ERROR_NEGATIVE_SEEK;
      return false;
    }
    *position = ::lseek(fd_, base + distance, SEEK_SET);
    if (*position < 0) {
      *error = ERROR_GEN_FAILURE;
      return false;
    }
    return true;
  }

  DWORD Seek(LONG distance, DWORD method, DWORD* error) override {
    int64_t position = 0;
    if (!SeekTo(distance, method, &position, error)) return INVALID_SET_FILE_POINTER;
    // Only the low 32 bits fit in the result. SetFilePointer calls SeekTo for files, to get the
    // whole position.
    return static_cast<DWORD>(position);
  }

  uint64_t Size64() {
    struct stat st;
    // A failed fstat gives 0, the same as an empty file.
    return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  DWORD Size() override { return static_cast<DWORD>(Size64()); }

  bool Flush() { return ::fsync(fd_) == 0; }

  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    // Marks the object as closed, so a second Close, such as the destructor's, cannot close a
    // number the host has since given to another file. Reads and writes after this fail with
    // EBADF.
    fd_ = -1;
  }

 private:
  int fd_;
  std::string name_;  // the Windows name it was opened by
  // The sharing checks compare this text, so it must be spelled as HostOf returns it for the
  // existing file.
  std::string host_;
  char drive_;  // 0 for a UNC or device name
  DWORD access_;
  DWORD share_;
};

// Windows lets a file be opened again only when every handle already open
// shares what the new one wants and the new one shares what they do.
bool SharingConflict(const std::string& host, DWORD access, DWORD share) {
  // Turns the access asked for into the share bits others must have granted. If a handle shares
  // only reading, a new open for writing needs FILE_SHARE_WRITE, finds it missing and conflicts,
  // whatever it shares itself.
  auto wants = [](DWORD a) {
    DWORD need = 0;
    if (a & GENERIC_READ) need |= FILE_SHARE_READ;
    if (a & GENERIC_WRITE) need |= FILE_SHARE_WRITE;
    return need;
  };
  bool conflict = StreamSharingConflict(host, access, share);
  ForEachObject([&](KernelObject& object) {
    // Other kinds of kernel objects are passed over here, as the cast gives null for them.
    auto* file = dynamic_cast<FileObject*>(&object);
    if (file == nullptr || file->Host() != host) return;
    if ((wants(access) & ~file->Share()) != 0 || (wants(file->Access()) & ~share) != 0)
      conflict = true;
  });
  return conflict;
}

// A file cannot be deleted while a handle that does not share deletion is
// open on it.
bool OpenWithoutDeleteSharing(const std::string& host) {
  bool open = false;
  ForEachObject([&](KernelObject& object) {
    auto* file = dynamic_cast<FileObject*>(&object);
    if (file != nullptr && file->Host() == host && !(file->Share() & FILE_SHARE_DELETE))
      open = true;
  });
  return open;
}

// Holds the complete result of one search, collected by FindFirstFileA. Files created or deleted
// afterwards do not change what Next hands out.
class FindObject : public KernelObject {
 public:
  FindObject(std::string pattern, std::vector<WIN32_FIND_DATAA> entries)
      : pattern_(std::move(pattern)), entries_(std::move(entries)) {}
  const std::string& Pattern() const { return pattern_; }
  bool Next(WIN32_FIND_DATAA* data) {
    // At the end *data is left untouched, and further calls keep returning false.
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
  // Tries the rest of the mask at each position of the name, the first being "star takes nothing".
  // For a*.txt and ab.txt the star takes "b" on the second try. The name's end is tried too,
  // before giving up, so a star at the end of the mask matches an empty rest.
  if (*mask == '*') {
    for (const char* rest = name;; ++rest) {
      if (WildcardMatch(mask + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*name == '\0') return false;
  // The casts are needed because tolower is undefined for negative values, which a plain char can
  // hold for letters outside ASCII.
  if (*mask != '?' && std::tolower(static_cast<unsigned char>(*mask)) !=
                          std::tolower(static_cast<unsigned char>(*name))) {
    return false;
  }
  return WildcardMatch(mask + 1, name + 1);
}

// ------------------------------------------------------------ text mode

// A file read in Windows text mode: a CR LF pair reads as one LF and the
// byte 0x1A ends the file. Rules for "fread" are consulted each time the
// stream refills its buffer, the first time at the first fread.
struct TextStream {
  // The whole text after translation. The position must never exceed its size, or the subtraction
  // in TextRead would wrap round to a huge count.
  std::string bytes;
  size_t position = 0;
  std::string name;
};

ssize_t TextRead(void* cookie, char* buffer, size_t size) {
  auto* stream = static_cast<TextStream*>(cookie);
  DWORD error = 0;
  if (ShouldFail("fread", stream->name.c_str(), &error)) {
    // The C library turns -1 into the stream's error state, so the program sees a failed read and
    // not an end of file.
    errno = EIO;
    return -1;
  }
  // At the end of the text this is 0, which the C library takes as the end of the file.
  const size_t count = std::min(size, stream->bytes.size() - stream->position);
  memcpy(buffer, stream->bytes.data() + stream->position, count);
  stream->position += count;
  return static_cast<ssize_t>(count);
}

// Offsets count translated bytes and not those on disk: after a CR LF pair the position is one
// less than in the file.
int TextSeek(void* cookie, off64_t* offset, int whence) {
  auto* stream = static_cast<TextStream*>(cookie);
  const off64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off64_t>(stream->position)
                                            : static_cast<off64_t>(stream->bytes.size());
  const off64_t target = base + *offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  // A target past the end stops at the end, which keeps the position within the text. The place
  // reached goes back through *offset, as fopencookie requires.
  stream->position = std::min(static_cast<size_t>(target), stream->bytes.size());
  *offset = static_cast<off64_t>(stream->position);
  return 0;
}

int TextClose(void* cookie) {
  // The C library calls this from fclose, which makes it the end of the stream's life.
  delete static_cast<TextStream*>(cookie);
  return 0;
}

// Reads and translates the whole file before returning, so the descriptor is already closed when
// the program gets its stream, and later changes on disk do not show in it.
FILE* OpenTextForReading(const std::string& host, const char* name) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // The host lets a folder be opened for reading, so it has to be refused here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EACCES;  // Windows opens no folder as a file
    return nullptr;
  }
  std::string raw;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, and the caller should see the reason the read failed.
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return nullptr;
    }
    if (n == 0) break;
    raw.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);

  auto* stream = new TextStream;
  stream->name = name;
  // Translation only removes bytes, so the raw size is always enough.
  stream->bytes.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1a') break;
    // Skips only the CR of a pair; the LF is added in the next round. A CR on its own stays, also
    // as the last byte. So a CR LF b CR c becomes a LF b CR c.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    stream->bytes += raw[i];
  }
  cookie_io_functions_t functions{};
  functions.read = TextRead;
  functions.seek = TextSeek;
  functions.close = TextClose;
  // On success the stream object belongs to the FILE and TextClose deletes it. On failure nobody
  // else has it, so it is deleted here.
  FILE* file = ::fopencookie(stream, "r", functions);
  if (file == nullptr) delete stream;
  return file;
}

}  // namespace

// ------------------------------------------------------------ the PC's side

void ResetFileSystem(const std::string& root) {
  // Replaces all of the state under one lock. Files already below the root stay, so a drive folder
  // found there still counts as a drive, but with plain options.
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  fs.root = root;
  fs.current = "C:\\Work";
  // The order matters, as each call makes a single level.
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
  // Read afresh by each check, so it takes effect with the next call. ResetFileSystem clears it
  // and must therefore come before this.
  fs.elevated = elevated;
}

bool RefusesChanges(const char* windows_name) {
  // A name starting with "/" is a host path and is not refused. Null is answered with false.
  return windows_name != nullptr && windows_name[0] != '/' &&
         InWindowsFolder(Absolute(windows_name));
}

std::string FolderSecurityOf(const std::string& windows_name) {
  // Found before the lock below is taken, because HostOf takes the same lock. As it returns the
  // stored spelling, any case of the name finds the entry.
  const std::string host = HostOf(Absolute(windows_name.c_str()));
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  auto it = fs.folder_security.find(host);
  // An empty result means either that the folder is not recorded or that it was created without a
  // descriptor.
  return it == fs.folder_security.end() ? std::string() : it->second;
}

void SetDriveOptions(char letter, const DriveOptions& options) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  // Also creates the folder, which is what makes the drive appear in GetLogicalDrives.
  const std::string folder = DriveFolder(upper);
  Drive drive;
  drive.options = options;
  // Fixes the total from what is there now: with 300 bytes in use and 1000 wanted free, the
  // capacity is 1300. Negative free_bytes leave the drive without a limit.
  if (options.free_bytes >= 0) drive.capacity = UsedBytes(folder) + options.free_bytes;
  FileSystem& fs = Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  // Replaces all earlier options of the drive and does not merge with them.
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
  // A leading "/" marks a path that is already the host's, so it is returned unchanged.
  if (windows_name[0] == '/') return windows_name;
  return HostOf(Absolute(windows_name));
}

}  // namespace kxp

// ------------------------------------------------------------ the API

using kxp::Absolute;
using kxp::ErrorOf;
using kxp::HostOf;
using kxp::Injected;
using kxp::SetError;
using kxp::WinPath;

// The checks run in a fixed order, and the first that fails decides the error the program sees.
// All of them come before the host's open, because that call can already create or empty the file.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flags*/, HANDLE /*template_file*/) {
  if (name == nullptr || name[0] == '\0') {
    SetError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (Injected("CreateFileA", name)) return INVALID_HANDLE_VALUE;

  // The desk's pipes first: a device path is no file.
  DWORD error = 0;
  // A null result has two meanings: with error still 0 the name is no pipe and is handled as a
  // file, and with an error set the open has failed.
  if (auto pipe = kxp::OpenDevicePipe(name, &error)) {
    SetError(ERROR_SUCCESS);
    return kxp::NewHandle(pipe);
  }
  if (error != 0) {
    SetError(error);
    return INVALID_HANDLE_VALUE;
  }

  const WinPath path = Absolute(name);
  const std::string host = HostOf(path);
  struct stat st;
  // The contents of st are valid only when this is true, so each later use tests existed first.
  const bool existed = ::stat(host.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    SetError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const bool reading = access & GENERIC_READ;
  const bool writing = access & GENERIC_WRITE;
  // With neither right asked for, the file is opened read-only, since the host has no mode without
  // access.
  int flags = O_CLOEXEC | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW:
      if (existed) {
        SetError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      // O_EXCL makes the host refuse as well if the file appears between the check above and the
      // open.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      // Emptying the file changes it, so GENERIC_WRITE is required.
      if (!writing) {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // A write-protected medium takes no change, not even an empty new file;
  // a drive that does not exist is a missing path first.
  const bool changes = writing || disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
                       (disposition == OPEN_ALWAYS && !existed);
  if (changes && kxp::WriteProtected(path) && kxp::IsFolder(HostOf(WinPath{path.drive, {}}))) {
    SetError(ERROR_WRITE_PROTECT);
    return INVALID_HANDLE_VALUE;
  }
  if (changes && kxp::InWindowsFolder(path)) {
    SetError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // A read-only file refuses to be written, even to the administrator.
  if (existed && writing && !(st.st_mode & S_IWUSR)) {
    SetError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Must come before the open: with O_TRUNC the host would empty a file that another handle
  // refuses to share.
  if (existed && kxp::SharingConflict(host, access, share)) {
    SetError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = ::open(host.c_str(), flags, 0666);
  if (fd < 0) {
    SetError(ErrorOf(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  const bool reports_existing =
      existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  // The host name of the file now that it exists (its case as stored).
  HANDLE handle = kxp::NewHandle(
      std::make_shared<kxp::FileObject>(fd, name, HostOf(path), path.drive, access, share));
  // The open has succeeded in both cases. The last error is how a caller of CREATE_ALWAYS or
  // OPEN_ALWAYS learns that the file was there before.
  SetError(reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distance_high, DWORD method) {
  auto object = kxp::FromHandle(h);
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  auto file = std::dynamic_pointer_cast<kxp::FileObject>(object);
  if (Injected("SetFilePointer", file ? file->Name().c_str() : "")) {
    return INVALID_SET_FILE_POINTER;
  }
  DWORD error = 0;
  // Other kernel objects seek by 32 bits only, and the high half is neither read nor written for
  // them.
  if (!file) {
    const DWORD position = object->Seek(distance, method, &error);
    SetError(error);
    return error ? INVALID_SET_FILE_POINTER : position;
  }
  // Joins the halves as unsigned numbers, as a negative low half would otherwise spread its sign
  // over the high one. High 1 and low 0 give 4294967296, and high -1 with low -16 gives -16.
  // Without a high half the distance is a signed 32-bit number.
  const int64_t wide =
      distance_high ? static_cast<int64_t>(
                          (static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                          static_cast<uint32_t>(distance))
                    : distance;
  int64_t position = 0;
  if (!file->SeekTo(wide, method, &position, &error)) {
    SetError(error);
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high) *distance_high = static_cast<LONG>(position >> 32);
  SetError(ERROR_SUCCESS);  // callers tell a position of 0xFFFFFFFF by the error
  return static_cast<DWORD>(position);
}

DWORD GetFileSize(HANDLE h, LPDWORD size_high) {
  auto object = kxp::FromHandle(h);
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  auto file = std::dynamic_pointer_cast<kxp::FileObject>(object);
  if (Injected("GetFileSize", file ? file->Name().c_str() : "")) return INVALID_FILE_SIZE;
  const uint64_t size = file ? file->Size64() : object->Size();
  // A file of 5 GiB gives 1 here and 0x40000000 as the result. Without size_high the caller gets
  // the low half alone.
  if (size_high) *size_high = static_cast<DWORD>(size >> 32);
  // A low half of 0xFFFFFFFF looks like INVALID_FILE_SIZE, and only the last error tells them
  // apart.
  SetError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE h) {
  auto object = kxp::FromHandle(h);
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto file = std::dynamic_pointer_cast<kxp::FileObject>(object);
  if (Injected("FlushFileBuffers", file ? file->Name().c_str() : "")) return FALSE;
  // An object that is no file has nothing to flush here and succeeds.
  if (file && !file->Flush()) {
    SetError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  if (name == nullptr) {
    SetError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (Injected("DeleteFileA", name)) return FALSE;
  const WinPath path = Absolute(name);
  const std::string host = HostOf(path);
  struct stat st;
  // lstat looks at a link itself, which is also what unlink would remove. An empty name resolves
  // to the current directory and is refused below as a folder.
  if (::lstat(host.c_str(), &st) != 0) {
    SetError(ErrorOf(errno, path));
    return FALSE;
  }
  // Folders are removed with RemoveDirectoryA; read-only files not at all.
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) {
    SetError(ERROR_ACCESS_DENIED);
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
  // The host would remove the name of an open file without complaint, so the Windows rule has to
  // be applied before unlink.
  if (kxp::OpenWithoutDeleteSharing(host)) {
    SetError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (::unlink(host.c_str()) != 0) {
    SetError(ErrorOf(errno, path));
    return FALSE;
  }
  return TRUE;
}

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
  // Protection is reported only if the parent exists. Otherwise the call goes on to mkdir, which
  // reports the missing path.
  if (kxp::WriteProtected(path) && kxp::IsFolder(HostOf(path.Parent()))) {
    SetError(ERROR_WRITE_PROTECT);
    return FALSE;
  }
  if (kxp::InWindowsFolder(path) && kxp::IsFolder(HostOf(path.Parent()))) {
    // A folder that is already there is reported as such even without administrator rights, so a
    // program that creates folders and accepts existing ones can go on.
    SetError(kxp::IsFolder(HostOf(path)) ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string sddl;
  if (security != nullptr && security->lpSecurityDescriptor != nullptr) {
    // Converted before the folder is made, so that a bad descriptor leaves no folder behind.
    if (!kxp::SecurityDescriptorText(security->lpSecurityDescriptor, &sddl)) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  const std::string host = HostOf(path);
  if (::mkdir(host.c_str(), 0777) != 0) {
    // For mkdir a missing entry can only be a folder on the way, never the new name itself, so no
    // look at the parent is needed.
    SetError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorOf(errno, path));
    return FALSE;
  }
  kxp::FileSystem& fs = kxp::Fs();
  std::lock_guard<std::mutex> lock(fs.mutex);
  // Stored even when empty, which replaces the descriptor of an earlier folder with the same path.
  // The lock is taken this late because HostOf needs it too.
  fs.folder_security[host] = sddl;
  return TRUE;
}

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
  // Only this one folder is known, with or without the create flag, which is masked out before the
  // comparison.
  if (path == nullptr || (folder & ~CSIDL_FLAG_CREATE) != CSIDL_COMMON_APPDATA) return E_FAIL;
  constexpr char kCommonAppData[] = "C:\\ProgramData";
  if (Injected("SHGetFolderPathA", kCommonAppData)) return E_FAIL;
  // The result is ignored, as the folder may exist already. Without the flag the path is returned
  // whether or not the folder exists.
  if ((folder & CSIDL_FLAG_CREATE) != 0) ::mkdir(kxp::HostPath(kCommonAppData).c_str(), 0777);
  // The caller's buffer must hold MAX_PATH characters.
  std::snprintf(path, MAX_PATH, "%s", kCommonAppData);
  return S_OK;
}

BOOL RemoveDirectoryA(LPCSTR name) {
  if (name == nullptr) {
    SetError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (Injected("RemoveDirectoryA", name)) return FALSE;
  const WinPath path = Absolute(name);
  const std::string host = HostOf(path);
  struct stat st;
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
    // A drive's root is told first, so it gives access denied even when it is also the current
    // directory.
    SetError(path.parts.empty() ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (::rmdir(host.c_str()) != 0) {
    // A host may report a folder that is not empty with EEXIST, which ErrorOf would turn into
    // "already exists", so that case is handled here.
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
  // Keeps the current directory on a drive letter, which ParseCurrent relies on.
  if (!path.drive) {
    SetError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const std::string host = HostOf(path);
  struct stat st;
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
  // Stores the absolute form with "." and ".." resolved, but in the case the program typed and not
  // as on disk.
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

// Reads and sorts all matches at once, returns the first and leaves the rest to FindNextFileA.
// Wildcards work only in the last component, since the folder before it is looked up by name.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (pattern == nullptr || data == nullptr) {
    SetError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (Injected("FindFirstFileA", pattern)) return INVALID_HANDLE_VALUE;
  const WinPath path = Absolute(pattern);
  // A root has no last component that could serve as a mask.
  if (path.parts.empty()) {
    SetError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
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
    // cFileName holds MAX_PATH characters with the terminating NUL, so a longer name would overrun
    // it in the memcpy below.
    if (entry_name.size() >= MAX_PATH) continue;
    if (kxp::WildcardMatch(mask.c_str(), entry_name.c_str())) names.push_back(entry_name);
  }
  ::closedir(dir);
  // The host lists a folder in no particular order, so sorting makes the results repeatable.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
  });

  std::vector<WIN32_FIND_DATAA> entries;
  for (const auto& entry_name : names) {
    struct stat st;
    // Leaves out an entry that has vanished since the listing, or a link that leads nowhere.
    if (::stat((host + "/" + entry_name).c_str(), &st) != 0) continue;
    WIN32_FIND_DATAA found{};
    found.dwFileAttributes = kxp::AttributesOf(st);
    // The modification time stands in all three fields.
    found.ftCreationTime = found.ftLastAccessTime = found.ftLastWriteTime =
        kxp::FileTimeOf(st.st_mtime);
    const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    found.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    found.nFileSizeLow = static_cast<DWORD>(size);
    memcpy(found.cFileName, entry_name.c_str(), entry_name.size() + 1);
    entries.push_back(found);
  }
  // No handle is made for an empty result, so the caller has nothing to close.
  if (entries.empty()) {
    SetError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<kxp::FindObject>(pattern, std::move(entries));
  // The list is not empty here, so this always fills *data, and FindNextFileA goes on with the
  // second entry.
  find->Next(data);
  SetError(ERROR_SUCCESS);
  return kxp::NewHandle(find);
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
  // The cast gives null for an unknown handle and also for one of another kind, such as a file's.
  auto object = std::dynamic_pointer_cast<kxp::FindObject>(kxp::FromHandle(find));
  if (!object || data == nullptr) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Injected("FindNextFileA", object->Pattern().c_str())) return FALSE;
  if (!object->Next(data)) {
    // This is the normal end of a search. The handle stays open until FindClose.
    SetError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // The kind is checked before the handle is taken, so a file handle passed by mistake stays
  // usable.
  if (!std::dynamic_pointer_cast<kxp::FindObject>(kxp::FromHandle(find))) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (auto object = kxp::TakeHandle(find)) object->Close();
  return TRUE;
}

DWORD GetLogicalDrives(void) {
  if (Injected("GetLogicalDrives", "")) return 0;
  std::string root;
  {
    kxp::FileSystem& fs = kxp::Fs();
    std::lock_guard<std::mutex> lock(fs.mutex);
    root = kxp::RootLocked(fs);
  }
  DWORD drives = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Bit 0 is A:, so C: alone gives 4, and C: with E: gives 4 + 16 = 20. A drive exists exactly
    // when its upper-case folder does.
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
    // The lock ends with this block, because GetLogicalDrives below takes it again.
    letter = fs.current[0];
  } else if (std::isalpha(static_cast<unsigned char>(root_name[0])) && root_name[1] == ':' &&
             (root_name[2] == '\0' || (root_name[2] == '\\' && root_name[3] == '\0'))) {
    // Only forms like "c:" and "C:\" get here; anything longer is answered as having no root.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root_name[0])));
  } else {
    return DRIVE_NO_ROOT_DIR;
  }
  // The failure rules for GetLogicalDrives apply to this inner call too, and its 0 then reads as
  // no such drive.
  if (!(GetLogicalDrives() & (1u << (letter - 'A')))) return DRIVE_NO_ROOT_DIR;
  return letter == 'C' ? DRIVE_FIXED : DRIVE_REMOVABLE;
}

FILE* kxp_fopen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  DWORD error = 0;
  // Asks the rules directly and not through Injected, because a failing fopen has to set errno as
  // well as the last error.
  if (kxp::ShouldFail("fopen", name, &error)) {
    // The C runtime leaves the error of its CreateFile as the last error.
    SetError(error);
    errno = EACCES;
    return nullptr;
  }
  const std::string host = kxp::HostPath(name);
  kxp::WaitIfSlowOpen(host);
  // Only a mode starting with "r" and without "+" leaves the file alone. The two checks below skip
  // names starting with "/", which are host paths.
  const bool changes = mode[0] == 'w' || mode[0] == 'a' || strchr(mode, '+') != nullptr;
  if (changes && name[0] != '/' && kxp::WriteProtected(kxp::Absolute(name))) {
    errno = EROFS;
    return nullptr;
  }
  if (changes && name[0] != '/' && kxp::InWindowsFolder(kxp::Absolute(name))) {
    SetError(ERROR_ACCESS_DENIED);
    errno = EACCES;
    return nullptr;
  }
  // The stream's handle must get along with the handles already open.
  if (kxp::SharingConflict(host, kxp::StreamAccess(mode), kxp::kStreamShare)) {
    SetError(ERROR_SHARING_VIOLATION);
    errno = EACCES;
    return nullptr;
  }
  const bool plus = strchr(mode, '+') != nullptr;
  const bool binary = strchr(mode, 'b') != nullptr;
  // Windows opens files in text mode unless told "b".
  if (mode[0] == 'r' && !plus && !binary) return kxp::OpenTextForReading(host, name);
  std::string host_mode;
  for (const char* c = mode; *c; ++c) {
    // The "t" is the Windows runtime's letter for text mode and is removed for the host, so "rt+"
    // becomes "r+". Streams opened here are not translated: an LF is written as a single LF.
    if (*c != 't') host_mode += *c;
  }
  FILE* file = ::fopen(host.c_str(), host_mode.c_str());
  // Recorded with its access so that later opens can be checked against this stream too.
  if (file != nullptr) kxp::NoteOpenStream(file, host, kxp::StreamAccess(mode));
  if (file == nullptr) {
    SetError(errno == ENOENT                     ? ERROR_PATH_NOT_FOUND
             : errno == EACCES || errno == EROFS ? ERROR_ACCESS_DENIED
                                                 : ERROR_GEN_FAILURE);
  }
  return file;
}
