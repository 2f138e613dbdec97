#include "clean/inf_scan.h"

#include <cstdio>
#include <cstring>

#include "platform/win.h"

namespace {

const char kInfFolder[] = "C:\\Windows\\Inf";
const char kInfPattern[] = "*.inf";
// Our driver's INF files, and only they, carry this text near their top.
const char kInfMarker[] = "Kx-Glow";
const char kPnfExtension[] = "pnf";
constexpr size_t kInfReadSize = 999;

char g_inf_text[kInfReadSize + 1];
char g_pnf_name[MAX_PATH];

// True when the file opens, reads without error and its first 999
// characters (text mode, up to the first NUL) contain the marker.
bool InfFileIsMarked(const char* name) {
  FILE* file = fopen(name, "rt");
  if (file == NULL) return false;
  const size_t count = fread(g_inf_text, 1, kInfReadSize, file);
  if (count < kInfReadSize && !feof(file)) {
    fclose(file);
    return false;
  }
  fclose(file);
  g_inf_text[count] = '\0';
  return strstr(g_inf_text, kInfMarker) != NULL;
}

// The twin's name is the INF's name up to and including its first ".",
// followed by "pnf" ("a.b.inf" -> "a.pnf").
void DeletePnfTwin(const char* inf_name) {
  const char* dot = strchr(inf_name, '.');
  if (dot == NULL) return;
  const size_t stem = static_cast<size_t>(dot - inf_name) + 1;
  if (stem + sizeof kPnfExtension > sizeof g_pnf_name) return;
  memcpy(g_pnf_name, inf_name, stem);
  memcpy(g_pnf_name + stem, kPnfExtension, sizeof kPnfExtension);
  DeleteFileA(g_pnf_name);
}

}  // namespace

void DeleteMarkedInfFiles() {
  // Relative names below must never land in whatever folder we started in.
  if (!SetCurrentDirectoryA(kInfFolder)) return;

  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(kInfPattern, &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (InfFileIsMarked(entry.cFileName)) {
      DeleteFileA(entry.cFileName);
      DeletePnfTwin(entry.cFileName);
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}
