// The C library's files in the stand-in: fopen on the PC's drives, and
// Windows text mode for reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/c_streams.h"
#include "platform/fault_rules.h"
#include "platform/file_system.h"
#include "platform/kernel.h"
#include "platform/slow_opens.h"

// This file calls the C library's own fopen.
#undef fopen

namespace kxp {
namespace {

// A file read in Windows text mode: a CR LF pair reads as one LF and the
// byte 0x1A ends the file. Rules for "fread" are consulted each time the
// stream refills its buffer, the first time at the first fread.
struct TextStream {
  std::string bytes;
  size_t position = 0;
  std::string name;
};

ssize_t TextRead(void* cookie, char* buffer, size_t size) {
  auto* stream = static_cast<TextStream*>(cookie);
  DWORD error = 0;
  if (ShouldFail("fread", stream->name.c_str(), &error)) {
    errno = EIO;
    return -1;
  }
  const size_t count = std::min(size, stream->bytes.size() - stream->position);
  memcpy(buffer, stream->bytes.data() + stream->position, count);
  stream->position += count;
  return static_cast<ssize_t>(count);
}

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
  stream->position = std::min(static_cast<size_t>(target), stream->bytes.size());
  *offset = static_cast<off64_t>(stream->position);
  return 0;
}

int TextClose(void* cookie) {
  delete static_cast<TextStream*>(cookie);
  return 0;
}

}  // namespace

FILE* OpenTextForReading(const std::string& host, const char* name) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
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
  stream->bytes.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1a') break;
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    stream->bytes += raw[i];
  }
  cookie_io_functions_t functions{};
  functions.read = TextRead;
  functions.seek = TextSeek;
  functions.close = TextClose;
  FILE* file = ::fopencookie(stream, "r", functions);
  if (file == nullptr) delete stream;
  return file;
}

}  // namespace kxp

using kxp::SetError;

FILE* kxp_fopen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  DWORD error = 0;
  if (kxp::ShouldFail("fopen", name, &error)) {
    // The C runtime leaves the error of its CreateFile as the last error.
    SetError(error);
    errno = EACCES;
    return nullptr;
  }
  const std::string host = kxp::HostPath(name);
  kxp::WaitIfSlowOpen(host);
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
    if (*c != 't') host_mode += *c;
  }
  FILE* file = ::fopen(host.c_str(), host_mode.c_str());
  if (file != nullptr) kxp::NoteOpenStream(file, host, kxp::StreamAccess(mode));
  if (file == nullptr) {
    SetError(errno == ENOENT                     ? ERROR_PATH_NOT_FOUND
             : errno == EACCES || errno == EROFS ? ERROR_ACCESS_DENIED
                                                 : ERROR_GEN_FAILURE);
  }
  return file;
}
