// The stand-in's file objects: files opened with CreateFileA behind their
// HANDLEs, sharing as Windows checks it, reading, writing within a
// medium's room, seeking, and deleting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/event_journal.h"
#include "platform/fault_rules.h"
#include "platform/file_system.h"
#include "platform/c_streams.h"
#include "platform/kernel.h"

namespace kxp {
namespace {

// Owns one host descriptor from CreateFileA until Close or destruction. The access and share masks
// are kept as the caller gave them, because SharingConflict and OpenWithoutDeleteSharing find the
// open files by walking the kernel objects and compare those masks.
class FileObject : public KernelObject {
 public:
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

  // Repeats the host read until count bytes are in or the file ends. End of file is a success with
  // a smaller count: with 10 bytes left and a count of 16, the first pass takes 10, the second
  // gets 0, and the call returns TRUE with 10 in *done.
  BOOL Read(void* buffer, DWORD count, DWORD* done, DWORD* error) override {
    if (done) *done = 0;
    if (ShouldFail("ReadFile", name_.c_str(), error)) return FALSE;
    DWORD total = 0;
    while (total < count) {
      const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + total, count - total);
      // A signal interrupted the call before any data moved, so it is tried again and not reported
      // as an error.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
        return FALSE;
      }
      if (n == 0) break;
      total += static_cast<DWORD>(n);
    }
    if (done) *done = total;
    return TRUE;
  }

  // The medium's rules are applied before the host write, and the two ways of writing less differ
  // in result. A cut by write_limit still returns TRUE, so the caller must compare *done with
  // count; a cut by the drive's capacity writes what fits, then returns FALSE with
  // ERROR_DISK_FULL.
  BOOL Write(const void* buffer, DWORD count, DWORD* done, DWORD* error) override {
    if (done) *done = 0;
    if (ShouldFail("WriteFile", name_.c_str(), error)) return FALSE;
    // What the drive's medium takes of this write.
    const Drive drive = drive_ ? DriveOf(drive_) : Drive();
    if (drive.options.write_protected) {
      *error = ERROR_WRITE_PROTECT;
      return FALSE;
    }
    DWORD allowed = count;
    if (drive.options.write_limit >= 0 && allowed > drive.options.write_limit)
      allowed = static_cast<DWORD>(drive.options.write_limit);
    bool full = false;
    // Capacity was fixed when the drive was mapped, as the bytes used then plus the free bytes.
    // Usage is therefore counted afresh at each write, which makes the room shrink as files grow
    // and return when they are deleted. A negative capacity skips the check.
    if (drive.capacity >= 0) {
      const int64_t room =
          std::max<int64_t>(0, drive.capacity - UsedBytes(HostOf(WinPath{drive_, {}})));
      const int64_t position = ::lseek(fd_, 0, SEEK_CUR);
      // Overwriting bytes the file already holds needs no new room; only growth past its end does.
      // With size 100, room 20 and position 90, 30 bytes fit, so a write of 50 stores 30 and
      // reports a full disk.
      const int64_t fits = std::max<int64_t>(0, static_cast<int64_t>(Size64()) + room - position);
      // The count is compared after write_limit has cut it, so a write that the limit already made
      // small enough does not count as hitting a full disk.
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
        // Earlier passes may have stored data, so the caller learns how much reached the file
        // before the failure.
        if (done) *done = total;
        return FALSE;
      }
      total += static_cast<DWORD>(n);
    }
    if (done) *done = total;
    if (full) {
      *error = ERROR_DISK_FULL;
      return FALSE;
    }
    return TRUE;
  }

  // Moves to a 64-bit position; false with *error on failure.
  bool SeekTo(int64_t distance, DWORD method, int64_t* position, DWORD* error) {
    // The host's whence values are not negative, so -1 can stand for an unknown method.
    const int whence = method == FILE_BEGIN     ? SEEK_SET
                       : method == FILE_CURRENT ? SEEK_CUR
                       : method == FILE_END     ? SEEK_END
                                                : -1;
    if (whence < 0) {
      *error = ERROR_INVALID_PARAMETER;
      return false;
    }
    // The starting point is fetched first so that a target before the start of the file gets its
    // own error. In a file of 100 bytes, FILE_END with -30 lands on 70, while -130 fails with
    // ERROR_NEGATIVE_SEEK.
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

  // Returns the low 32 bits of the position only. SetFilePointer calls SeekTo directly for files,
  // because it also has to hand back the high half.
  DWORD Seek(LONG distance, DWORD method, DWORD* error) override {
    int64_t position = 0;
    if (!SeekTo(distance, method, &position, error)) return INVALID_SET_FILE_POINTER;
    return static_cast<DWORD>(position);
  }

  // Asks the host each time, so growth through another handle to the same file is seen. A failed
  // query counts as size 0.
  uint64_t Size64() {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  DWORD Size() override { return static_cast<DWORD>(Size64()); }

  bool Flush() { return ::fsync(fd_) == 0; }

  // Resetting the descriptor makes a second call harmless: the destructor closes again after an
  // explicit Close, and by then the host may have given the same number to another file.
  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  std::string name_;  // the Windows name it was opened by
  // The sharing checks compare this as text, so it has to be spelled as HostOf spells it for an
  // existing file.
  std::string host_;
  char drive_;  // 0 for a UNC or device name
  DWORD access_;
  DWORD share_;
};

}  // namespace

// Windows lets a file be opened again only when every handle already open
// shares what the new one wants and the new one shares what they do.
bool SharingConflict(const std::string& host, DWORD access, DWORD share) {
  // Turns an access mask into the share bits that others must grant. A handle opened for neither
  // reading nor writing needs none.
  auto wants = [](DWORD a) {
    DWORD need = 0;
    if (a & GENERIC_READ) need |= FILE_SHARE_READ;
    if (a & GENERIC_WRITE) need |= FILE_SHARE_WRITE;
    return need;
  };
  // Starts from the answer for C streams; the walk over the handles can only turn it to true.
  bool conflict = StreamSharingConflict(host, access, share);
  ForEachObject([&](KernelObject& object) {
    auto* file = dynamic_cast<FileObject*>(&object);
    if (file == nullptr || file->Host() != host) return;
    // Both directions count. If a reader is open with FILE_SHARE_READ alone, a new writer
    // conflicts even when it shares everything, because the reader does not grant
    // FILE_SHARE_WRITE.
    if ((wants(access) & ~file->Share()) != 0 || (wants(file->Access()) & ~share) != 0)
      conflict = true;
  });
  return conflict;
}

namespace {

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

}  // namespace
}  // namespace kxp

using kxp::Absolute;
using kxp::ErrorOf;
using kxp::HostOf;
using kxp::Injected;
using kxp::SetError;
using kxp::WinPath;

// All refusals are settled before the host open, since that open may itself create or empty the
// file and a refused call must leave the disk as it was. The order of the checks decides which
// error the caller sees when several apply.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flags*/, HANDLE /*template_file*/) {
  if (name == nullptr || name[0] == '\0') {
    SetError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (Injected("CreateFileA", name)) return INVALID_HANDLE_VALUE;

  // The desk's pipes first: a device path is no file.
  DWORD error = 0;
  // There are three outcomes: a pipe is returned as the handle, a nonzero error ends the call, and
  // neither means that the name is an ordinary file name.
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
  const bool existed = ::stat(host.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    SetError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const bool reading = access & GENERIC_READ;
  const bool writing = access & GENERIC_WRITE;
  // Access with neither read nor write still needs a descriptor, and falls through to read-only.
  int flags = O_CLOEXEC | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW:
      if (existed) {
        SetError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      // O_EXCL makes the host refuse as well if the file appears between the stat above and the
      // open.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    // No flag is added, so a missing file fails in the host open, and ErrorOf then tells a missing
    // file from a missing folder.
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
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
  // This has to come before the open, because O_TRUNC would empty a file that another handle is
  // still using.
  if (existed && kxp::SharingConflict(host, access, share)) {
    SetError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = ::open(host.c_str(), flags, 0666);
  if (fd < 0) {
    SetError(ErrorOf(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  // These two dispositions succeed on an existing file, and the last error is how the caller
  // learns that it was there.
  const bool reports_existing =
      existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  // The host name of the file now that it exists (its case as stored).
  HANDLE handle = kxp::NewHandle(
      std::make_shared<kxp::FileObject>(fd, name, HostOf(path), path.drive, access, share));
  SetError(reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Without distance_high the distance is a signed 32-bit number. With it, the two halves form one
// signed 64-bit number, and the high half of the new position is written back through the same
// pointer.
DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distance_high, DWORD method) {
  auto object = kxp::FromHandle(h);
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  auto file = std::dynamic_pointer_cast<kxp::FileObject>(object);
  // An object that is not a file gives an empty subject, so only a failure rule without a detail
  // can match it.
  if (Injected("SetFilePointer", file ? file->Name().c_str() : "")) {
    return INVALID_SET_FILE_POINTER;
  }
  DWORD error = 0;
  if (!file) {
    const DWORD position = object->Seek(distance, method, &error);
    SetError(error);
    return error ? INVALID_SET_FILE_POINTER : position;
  }
  // The low half goes through uint32_t so that its top bit is not spread over the high half. High
  // 0 with low 0x80000000 means 2147483648, and high -1 with low 0xFFFFFFF0 means -16.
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
  if (size_high) *size_high = static_cast<DWORD>(size >> 32);
  // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE, so the error is cleared to
  // let callers tell them apart.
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
  if (file && !file->Flush()) {
    SetError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // Recorded only after the host sync succeeded, so a failed flush leaves no entry. Objects that
  // are not files succeed without one.
  if (file) kxp::JournalFlush(Absolute(file->Name().c_str()).Text());
  return TRUE;
}

// Renames a file within its drive. Without MOVEFILE_REPLACE_EXISTING an
// existing target refuses; a folder is never replaced; the Windows folder
// and write-protected media refuse as for any change; a file open without
// FILE_SHARE_DELETE cannot be renamed (or replaced).
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
  if (existing == nullptr || target == nullptr) {
    SetError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (Injected("MoveFileExA", existing)) return FALSE;
  const WinPath from = Absolute(existing);
  const WinPath to = Absolute(target);
  const std::string from_host = HostOf(from);
  const std::string to_host = HostOf(to);
  struct stat st;
  if (::lstat(from_host.c_str(), &st) != 0) {
    SetError(ErrorOf(errno, from));
    return FALSE;
  }
  // The drives are folders under one host root, where a rename between them could succeed, so the
  // refusal has to be made here.
  if (from.drive != to.drive) {
    SetError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  struct stat target_st;
  const bool target_exists = ::lstat(to_host.c_str(), &target_st) == 0;
  // The host rename replaces an existing file without asking, so this must be settled beforehand.
  if (target_exists && ((flags & MOVEFILE_REPLACE_EXISTING) == 0 || S_ISDIR(target_st.st_mode))) {
    SetError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (kxp::WriteProtected(from) || kxp::WriteProtected(to)) {
    SetError(ERROR_WRITE_PROTECT);
    return FALSE;
  }
  if (kxp::InWindowsFolder(from) || kxp::InWindowsFolder(to)) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (kxp::OpenWithoutDeleteSharing(from_host) ||
      (target_exists && kxp::OpenWithoutDeleteSharing(to_host))) {
    SetError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (::rename(from_host.c_str(), to_host.c_str()) != 0) {
    // The source was found above, so a missing path at this point is taken to be the target's
    // folder, and the error is worked out from the target.
    SetError(ErrorOf(errno, to));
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
  if (::lstat(host.c_str(), &st) != 0) {
    SetError(ErrorOf(errno, path));
    return FALSE;
  }
  // Folders are removed with RemoveDirectoryA; read-only files not at all.
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) {
    // The host's unlink goes by the folder's permissions and not the file's, so the read-only mark
    // has to be tested here.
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
  // The host would unlink a file that is still open, so the refusal for handles that do not share
  // deletion is made by hand.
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
