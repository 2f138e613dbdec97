#include "clean/clean_main_sequence.h"

#include <cstdio>
#include <cstring>

#include "clean/inf_scan.h"
#include "clean/key_tree.h"
#include "platform/win.h"

namespace {

// Where Windows recorded the USB identities under which the desk and its
// processor's boot loader have been seen, in the order they are removed.
const char* const kDriverKeys[] = {
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_045b&Pid_0025",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_ffff&Pid_0001",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1d2b&Pid_0001",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1d2b&Pid_0002",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1d2b&Pid_0003",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1d2b&Pid_0004",
};

const char kDriverFile[] = "C:\\Windows\\System32\\Drivers\\VaDiz.sys";

// One buffer serves the whole descent of DeleteKeyTree.
char g_key_path[kKeyPathSize];

}  // namespace

int RunClean() {
  printf("Cleaning KX registry keys...\n");
  fflush(stdout);
  for (const char* key : kDriverKeys) {
    strcpy(g_key_path, key);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, g_key_path);
  }

  printf("Deleting KX files...\n");
  fflush(stdout);
  DeleteFileA(kDriverFile);
  DeleteMarkedInfFiles();
  return 0;
}
