#include "clean/key_tree.h"

#include <cstring>

bool DeleteKeyTree(HKEY root, char* path) {
  // A key without sub-keys goes at once, without being opened.
  if (RegDeleteKeyA(root, path) == ERROR_SUCCESS) return true;

  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;

  const size_t length = strlen(path);
  char name[kKeyPathSize];
  for (;;) {
    // Always index 0: each deleted sub-key vanishes and the next one takes
    // its place. The first one that stays ends the loop, so a key that
    // resists is tried once and its later siblings not at all.
    DWORD name_size = kKeyPathSize;
    FILETIME last_write;
    if (RegEnumKeyExA(key, 0, name, &name_size, NULL, NULL, NULL, &last_write) != ERROR_SUCCESS) {
      break;
    }
    // A sub-key whose path would not fit the buffer cannot be addressed, so
    // it counts as one that cannot be deleted.
    const size_t name_length = strnlen(name, kKeyPathSize);
    if (name_length >= kKeyPathSize || length + 1 + name_length + 1 > kKeyPathSize) break;
    path[length] = '\\';
    memcpy(path + length + 1, name, name_length + 1);
    if (!DeleteKeyTree(root, path)) break;
  }
  path[length] = '\0';
  RegCloseKey(key);
  return RegDeleteKeyA(root, path) == ERROR_SUCCESS;
}
