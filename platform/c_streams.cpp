// Streams that fopen opened, with what they ask of their file, until fclose.
#include "platform/c_streams.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

// This file calls the C library's own fclose.
#undef fclose

namespace kxp {

namespace {

struct OpenStream {
  FILE* file;
  std::string host;
  DWORD access;
};

std::mutex g_streams_mutex;
std::vector<OpenStream> g_streams;

// The sharing a handle needs from the others to get its access.
DWORD SharingNeeded(DWORD access) {
  DWORD need = 0;
  if (access & GENERIC_READ) need |= FILE_SHARE_READ;
  if (access & GENERIC_WRITE) need |= FILE_SHARE_WRITE;
  return need;
}

}  // namespace

DWORD StreamAccess(const char* mode) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  DWORD access = 0;
  if (mode[0] == 'r' || plus) access |= GENERIC_READ;
  if (mode[0] != 'r' || plus) access |= GENERIC_WRITE;
  return access;
}

void NoteOpenStream(FILE* file, const std::string& host, DWORD access) {
  std::lock_guard<std::mutex> lock(g_streams_mutex);
  g_streams.push_back(OpenStream{file, host, access});
}

bool StreamSharingConflict(const std::string& host, DWORD access, DWORD share) {
  std::lock_guard<std::mutex> lock(g_streams_mutex);
  for (const OpenStream& s : g_streams) {
    if (s.host != host) continue;
    if ((SharingNeeded(access) & ~kStreamShare) != 0 || (SharingNeeded(s.access) & ~share) != 0)
      return true;
  }
  return false;
}

}  // namespace kxp

int kxp_fclose(FILE* file) {
  {
    std::lock_guard<std::mutex> lock(kxp::g_streams_mutex);
    auto& streams = kxp::g_streams;
    streams.erase(std::remove_if(streams.begin(), streams.end(),
                                 [file](const kxp::OpenStream& s) { return s.file == file; }),
                  streams.end());
  }
  return ::fclose(file);
}
